// The start-up floor: an empty Qt Quick window of the application's size, with the same frame probe as the
// application. Prints "parlane-probe: first", "full" (the same frame) and "hwm <KiB>", then quits. With
// --no-probe it only shows the window, for a probe loaded from outside.

#include "FrameProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1240; height: 740; visible: true; color: \"white\" }");
    QQuickWindow *window
        = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    if (app.arguments().contains(QStringLiteral("--no-probe")))
        return app.exec();
    FrameProbe probe(window, nullptr);
    return app.exec();
}
