#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

// The folders of src/ form layers; a file may include headers, and a screen import QML modules, of its own
// folder and of the folders below it, never above. The order is the one docs/architecture.md gives.
class LayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void includesPointDown();
    void qmlImportsPointDown();

private:
    const QStringList order { QStringLiteral("platform"), QStringLiteral("core"), QStringLiteral("spreadsheets"),
        QStringLiteral("contacts"), QStringLiteral("history"), QStringLiteral("templates"), QStringLiteral("sending"),
        QStringLiteral("recipients"), QStringLiteral("ui"), QStringLiteral("app") };
    const QDir src { QStringLiteral(PARLANE_SOURCE_DIR "/src") };

    QString folderOfPath(const QString &path) const
    {
        return src.relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
    }
};

void LayoutTest::includesPointDown()
{
    // Headers are named after their class and unique across src/, so a name tells its folder.
    QHash<QString, QString> folderOf;
    QStringList files;
    // The macOS files (Objective-C++, .mm) are read too, though only a Mac compiles them.
    QDirIterator it(src.path(), { QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.mm") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = folderOfPath(path);
        QVERIFY2(order.contains(folder), qPrintable(QStringLiteral("a folder without a layer: ") + folder));
        if (path.endsWith(QLatin1String(".h"))) {
            const QString name = QFileInfo(path).fileName();
            QVERIFY2(!folderOf.contains(name), qPrintable(QStringLiteral("two headers named ") + name));
            folderOf.insert(name, folder);
        }
        files.append(path);
    }
    QVERIFY(files.size() > 50);

    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*(?:include|import)\\s*[<\"]([^>\"]+)[>\"]"));
    QStringList upward;
    for (const QString &path : std::as_const(files)) {
        const QString folder = folderOfPath(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const QRegularExpressionMatch m = include.match(QString::fromUtf8(file.readLine()));
            if (!m.hasMatch())
                continue;
            const QString target = folderOf.value(QFileInfo(m.captured(1)).fileName());
            if (!target.isEmpty() && order.indexOf(target) > order.indexOf(folder))
                upward.append(QStringLiteral("%1:%2 includes %3 (%4)")
                                  .arg(src.relativeFilePath(path))
                                  .arg(line)
                                  .arg(m.captured(1), target));
        }
    }
    QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QLatin1Char('\n'))));
}

void LayoutTest::qmlImportsPointDown()
{
    // Each folder's QML module is named where its CMakeLists.txt makes it (qt_add_qml_module(<target> URI <name>).
    static const QRegularExpression module(QStringLiteral("qt_add_qml_module\\s*\\(\\s*\\S+\\s+URI\\s+([\\w.]+)"));
    QHash<QString, QString> folderOfModule;
    for (const QString &folder : order) {
        QFile cmake(src.filePath(folder + QStringLiteral("/CMakeLists.txt")));
        if (!cmake.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QRegularExpressionMatch m = module.match(QString::fromUtf8(cmake.readAll()));
        if (m.hasMatch())
            folderOfModule.insert(m.captured(1), folder);
    }
    // Both modules read, or the test below would pass over every import.
    QCOMPARE(folderOfModule.value(QStringLiteral("Parlane")), QStringLiteral("ui"));
    QCOMPARE(folderOfModule.value(QStringLiteral("Parlane.App")), QStringLiteral("app"));

    // A module import names the module (import Parlane.App); imports of a folder or a script are quoted.
    static const QRegularExpression import(QStringLiteral("^\\s*import\\s+([A-Za-z_][\\w.]*)"));
    QStringList upward;
    int screens = 0;
    QDirIterator it(src.path(), { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = folderOfPath(path);
        QVERIFY2(order.contains(folder), qPrintable(QStringLiteral("a folder without a layer: ") + folder));
        ++screens;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const QRegularExpressionMatch m = import.match(QString::fromUtf8(file.readLine()));
            if (!m.hasMatch())
                continue;
            const QString target = folderOfModule.value(m.captured(1));
            if (!target.isEmpty() && order.indexOf(target) > order.indexOf(folder))
                upward.append(QStringLiteral("%1:%2 imports %3 (%4)")
                                  .arg(src.relativeFilePath(path))
                                  .arg(line)
                                  .arg(m.captured(1), target));
        }
    }
    QVERIFY(screens > 0);
    QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(LayoutTest)
#include "test_layout.moc"
