#pragma once

#include <AppModel.h>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The application as QML sees it: the one model of the process, and the request to bring the settings
// window forward. main.cpp makes the one instance; every engine is handed that same object.
class ParlaneApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppModel *model READ model CONSTANT)
    // Whether the menus are the system's menu bar (a Mac) rather than a bar drawn in the main window.
    Q_PROPERTY(bool systemMenuBar READ systemMenuBar CONSTANT)

public:
    // Not default-constructible on purpose: QML then makes the singleton through create().
    explicit ParlaneApp(AppModel *model, QObject *parent = nullptr);
    ~ParlaneApp() override;

    static ParlaneApp *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // Registers the screens' module and the application's. Both are linked in statically; call once,
    // before the first engine loads a screen.
    static void registerTypes();

    AppModel *model() const { return m_model; }
    bool systemMenuBar() const { return kSystemMenuBar; }

#ifdef Q_OS_MACOS
    static constexpr bool kSystemMenuBar = true;
#else
    static constexpr bool kSystemMenuBar = false;
#endif

signals:
    // The model asked for the settings window (openSettingsWindow()); the main window shows it.
    void settingsWindowRequested();
    // The application menu's "About Parlane"; the system's own panel answers it (main.cpp).
    void aboutPanelRequested();

private:
    QPointer<AppModel> m_model;
};
