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
    void timeSpecCallFound_data();
    void timeSpecCallFound();
    void noTimeSpecCalls();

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

namespace {

// Qt 6.9 deprecates every QDateTime call that takes a Qt::TimeSpec, and the macOS build (a current Qt, warnings as
// errors) fails on one; Qt 6.4 does not mark them, so this scan stands in for the compiler here.
bool hasTimeSpecCall(const QString &line)
{
    static const QRegularExpression call(QStringLiteral(
        "\\bQt::(?:UTC|LocalTime|OffsetFromUTC)\\b|\\b(?:setTimeSpec|toTimeSpec|setOffsetFromUtc)\\s*\\("));
    return call.match(line).hasMatch();
}

} // namespace

void LayoutTest::timeSpecCallFound_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("found");
    // The flagged names are split across two literals so that this file passes its own scan.
    QTest::newRow("constructor in UTC") << QStringLiteral("QDateTime t(d, tm, Qt"
                                                          "::UTC);")
                                        << true;
    QTest::newRow("local time from milliseconds") << QStringLiteral("QDateTime::fromMSecsSinceEpoch(ms, Qt"
                                                                    "::LocalTime)")
                                                  << true;
    QTest::newRow("fixed offset") << QStringLiteral("QDateTime(d, tm, Qt"
                                                    "::OffsetFromUTC, 3600)")
                                  << true;
    QTest::newRow("start of a day") << QStringLiteral("d.startOfDay(Qt"
                                                      "::UTC)")
                                    << true;
    QTest::newRow("kind of time set afterwards") << QStringLiteral("t.setTime"
                                                                   "Spec(Qt::TimeZone);")
                                                 << true;
    QTest::newRow("kind of time converted") << QStringLiteral("t.toTime"
                                                              "Spec (Qt::TimeZone)")
                                            << true;
    QTest::newRow("offset set afterwards") << QStringLiteral("t.setOffset"
                                                             "FromUtc(60);")
                                           << true;
    QTest::newRow("zone form") << QStringLiteral("QDateTime t(d, tm, QTimeZone::utc());") << false;
    QTest::newRow("local by default") << QStringLiteral("QDateTime t(d, tm);") << false;
    QTest::newRow("conversions") << QStringLiteral("t.toUTC(); t.toLocalTime(); t.toOffsetFromUtc(60);") << false;
    QTest::newRow("reading the kind of time") << QStringLiteral("if (t.timeSpec() == Qt::TimeZone)") << false;
    QTest::newRow("current time") << QStringLiteral("QDateTime::currentDateTimeUtc()") << false;
}

void LayoutTest::timeSpecCallFound()
{
    QFETCH(QString, line);
    QFETCH(bool, found);
    QCOMPARE(hasTimeSpecCall(line), found);
}

void LayoutTest::noTimeSpecCalls()
{
    const QDir root { QStringLiteral(PARLANE_SOURCE_DIR) };
    QStringList calls;
    int files = 0;
    for (const QString &folder : { QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench"),
             QStringLiteral("tools"), QStringLiteral("fuzz") }) {
        QDirIterator it(root.filePath(folder),
            { QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.mm") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
            int line = 0;
            while (!file.atEnd()) {
                ++line;
                if (hasTimeSpecCall(QString::fromUtf8(file.readLine())))
                    calls.append(QStringLiteral("%1:%2").arg(root.relativeFilePath(path)).arg(line));
            }
        }
    }
    // The scan read the tree, not an empty folder.
    QVERIFY(files > 100);
    QVERIFY2(calls.isEmpty(),
        qPrintable(QStringLiteral("QDateTime takes a QTimeZone, not one of Qt's UTC, local-time or offset constants:\n")
            + calls.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(LayoutTest)
#include "test_layout.moc"
