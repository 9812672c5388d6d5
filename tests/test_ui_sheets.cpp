#include <ActivityListModel.h>
#include <FullDiskAccessTiming.h>
#include <ModelFixture.h>
#include <NumberInfo.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <SheetTexts.h>
#include <SimulatedMessages.h>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

// The pure parts of the sheets: the animation's timing table and the texts the screens compose.
class UiSheetsTest : public QObject
{
    Q_OBJECT

private slots:
    void animationTiming_data();
    void animationTiming();
    void loopTime_data();
    void loopTime();

    void confirmTitle_data();
    void confirmTitle();
    void pace_data();
    void pace();
    void detailLine_data();
    void detailLine();
    void statusSymbol_data();
    void statusSymbol();
    void senderEntries_data();
    void senderEntries();
    void decimalsFollowTheLocale();
    void checkedAtHasSecondsButNoZone();

    void activityNewestFirstAndSettledInPlace();
};

void UiSheetsTest::animationTiming_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("click");
    QTest::addColumn<double>("progress");
    QTest::newRow("loop start: invisible, pointer at rest") << 0.0 << 0.0 << 250.0 << 176.0 << 1.0 << 0.0;
    QTest::newRow("half faded in") << 0.15 << 0.5 << 250.0 << 176.0 << 1.0 << 0.0;
    QTest::newRow("glide begins") << 0.4 << 1.0 << 250.0 << 176.0 << 1.0 << 0.0;
    QTest::newRow("half the glide") << 1.2 << 1.0 << 261.5 << 131.0 << 1.0 << 0.0;
    QTest::newRow("on the switch") << 2.0 << 1.0 << 273.0 << 86.0 << 1.0 << 0.0;
    QTest::newRow("click not yet at 2.05") << 2.05 << 1.0 << 273.0 << 86.0 << 1.0 << 0.0;
    QTest::newRow("pressed") << 2.1 << 1.0 << 273.0 << 86.0 << 0.86 << 0.0;
    QTest::newRow("switch still off") << 2.2 << 1.0 << 273.0 << 86.0 << 0.86 << 0.0;
    QTest::newRow("switch half on, click over") << 2.35 << 1.0 << 273.0 << 86.0 << 1.0 << 0.5;
    QTest::newRow("switch on") << 2.5 << 1.0 << 273.0 << 86.0 << 1.0 << 1.0;
    QTest::newRow("fade out starts") << 6.3 << 1.0 << 273.0 << 86.0 << 1.0 << 1.0;
    QTest::newRow("half faded out") << 6.6 << 0.5 << 273.0 << 86.0 << 1.0 << 1.0;
    QTest::newRow("gone before the loop ends") << 6.95 << 0.0 << 273.0 << 86.0 << 1.0 << 1.0;
}

void UiSheetsTest::animationTiming()
{
    QFETCH(double, t);
    QFETCH(double, opacity);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, click);
    QFETCH(double, progress);
    const FullDiskAccessTiming timing;
    const double eps = 1e-9;
    QVERIFY2(std::abs(timing.opacity(t) - opacity) < eps, qPrintable(QString::number(timing.opacity(t))));
    QVERIFY2(
        std::abs(timing.pointerPosition(t).x() - x) < eps, qPrintable(QString::number(timing.pointerPosition(t).x())));
    QVERIFY2(
        std::abs(timing.pointerPosition(t).y() - y) < eps, qPrintable(QString::number(timing.pointerPosition(t).y())));
    QCOMPARE(timing.clickFactor(t), click);
    QVERIFY2(
        std::abs(timing.switchProgress(t) - progress) < eps, qPrintable(QString::number(timing.switchProgress(t))));
}

void UiSheetsTest::loopTime_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<double>("t");
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    QTest::newRow("the reference instant") << reference << 0.0;
    QTest::newRow("a whole number of loops later") << reference.addSecs(7 * 1000) << 0.0;
    QTest::newRow("inside a loop") << reference.addMSecs(7 * 1000 * 1000 + 2350) << 2.35;
    QTest::newRow("before the reference runs forward too") << reference.addMSecs(-1000) << 6.0;
}

void UiSheetsTest::loopTime()
{
    QFETCH(QDateTime, instant);
    QFETCH(double, t);
    QVERIFY(std::abs(FullDiskAccessTiming().loopTimeAt(instant) - t) < 1e-6);
}

void UiSheetsTest::confirmTitle_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::newRow("none") << 0 << "Send to 0 people?";
    QTest::newRow("one") << 1 << "Send to 1 person?";
    QTest::newRow("many, no grouping") << 1200 << "Send to 1200 people?";
}

void UiSheetsTest::confirmTitle()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QCOMPARE(SheetTexts().confirmTitle(count), title);
}

void UiSheetsTest::pace_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("text");
    QTest::newRow("defaults") << 30.0 << 60.0 << "30 to 60 seconds apart";
    QTest::newRow("truncated, not rounded") << 30.9 << 60.2 << "30 to 60 seconds apart";
    QTest::newRow("toward zero") << -0.9 << 5.99 << "0 to 5 seconds apart";
    QTest::newRow("hand-edited nonsense stays finite")
        << std::numeric_limits<double>::quiet_NaN() << std::numeric_limits<double>::infinity()
        << "0 to 9223372036854775807 seconds apart";
}

void UiSheetsTest::pace()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, text);
    QCOMPARE(SheetTexts().paceText(min, max), text);
}

void UiSheetsTest::detailLine_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("line");
    QTest::newRow("confirmed") << "sent"
                               << "iMessage"
                               << "" << QString::fromUtf8("sent · iMessage");
    QTest::newRow("unconfirmed")
        << "sent_unverified"
        << "iMessage"
        << "Messages hasn't confirmed it yet. Check the thread."
        << QString::fromUtf8("sent unverified · iMessage · Messages hasn't confirmed it yet. Check the thread.");
    QTest::newRow("status alone") << "failed"
                                  << ""
                                  << ""
                                  << "failed";
    QTest::newRow("no service, with detail") << "failed"
                                             << ""
                                             << "Not registered" << QString::fromUtf8("failed · Not registered");
}

void UiSheetsTest::detailLine()
{
    QFETCH(QString, status);
    QFETCH(QString, service);
    QFETCH(QString, detail);
    QFETCH(QString, line);
    QCOMPARE(SheetTexts().detailLine(status, service, detail), line);
}

void UiSheetsTest::statusSymbol_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("tone");
    QTest::newRow("sent") << "sent"
                          << "checkmark.circle.fill"
                          << "green";
    QTest::newRow("failed") << "failed"
                            << "xmark.octagon.fill"
                            << "red";
    QTest::newRow("unverified") << "sent_unverified"
                                << "exclamationmark.triangle.fill"
                                << "orange";
    QTest::newRow("anything else") << "queued"
                                   << "exclamationmark.triangle.fill"
                                   << "orange";
}

void UiSheetsTest::statusSymbol()
{
    QFETCH(QString, status);
    QFETCH(QString, symbol);
    QFETCH(QString, tone);
    QCOMPARE(SheetTexts().statusSymbol(status), symbol);
    QCOMPARE(SheetTexts().statusTone(status), tone);
}

void UiSheetsTest::senderEntries_data()
{
    QTest::addColumn<QList<NumberInfo>>("numbers");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("current");
    QTest::newRow("nothing found, nothing chosen")
        << QList<NumberInfo> {} << "" << QStringList { "Choose a number" } << QStringList { "" } << 0;
    QTest::newRow("counts, and none for no messages")
        << QList<NumberInfo> { { "+15551234567", 42 }, { "+15559876543", 0 }, { "+15550001111", 1 } } << "+15559876543"
        << QStringList { "(555) 123-4567  (42 messages)", "(555) 987-6543", "(555) 000-1111  (1 messages)" }
        << QStringList { "+15551234567", "+15559876543", "+15550001111" } << 1;
    QTest::newRow("numbers found, none chosen yet")
        << QList<NumberInfo> { { "+15551234567", 42 } } << ""
        << QStringList { "Choose a number", "(555) 123-4567  (42 messages)" } << QStringList { "", "+15551234567" }
        << 0;
    QTest::newRow("chosen number no longer found")
        << QList<NumberInfo> { { "+15551234567", 42 } } << "+15557654321"
        << QStringList { "(555) 123-4567  (42 messages)", "(555) 765-4321  (not found on this Mac)" }
        << QStringList { "+15551234567", "+15557654321" } << 1;
    QTest::newRow("compared as exact text")
        << QList<NumberInfo> { { "+15551234567", 3 } } << "15551234567"
        << QStringList { "(555) 123-4567  (3 messages)", "15551234567  (not found on this Mac)" }
        << QStringList { "+15551234567", "15551234567" } << 1;
}

void UiSheetsTest::senderEntries()
{
    QFETCH(QList<NumberInfo>, numbers);
    QFETCH(QString, sender);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, values);
    QFETCH(int, current);
    QVariantList list;
    for (const NumberInfo &n : numbers)
        list.append(QVariant::fromValue(n));
    const SheetTexts sheet;
    QStringList gotTexts, gotValues;
    for (const QVariant &e : sheet.senderEntries(list, sender)) {
        gotTexts.append(e.toMap().value("text").toString());
        gotValues.append(e.toMap().value("value").toString());
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotValues, values);
    QCOMPARE(sheet.senderEntryIndex(list, sender), current);
}

void UiSheetsTest::decimalsFollowTheLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const SheetTexts sheet;
    QCOMPARE(sheet.formatDecimal(30.5), QStringLiteral("30,5"));
    QCOMPARE(sheet.formatDecimal(45), QStringLiteral("45"));
    QCOMPARE(sheet.parseDecimal(QStringLiteral(" 12,25 ")), 12.25);
    QVERIFY(std::isnan(sheet.parseDecimal(QStringLiteral("soon"))));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(sheet.formatDecimal(30.5), QStringLiteral("30.5"));
    QCOMPARE(sheet.parseDecimal(QStringLiteral("12.25")), 12.25);
    QLocale::setDefault(before);
}

void UiSheetsTest::checkedAtHasSecondsButNoZone()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime at(QDate(2025, 3, 9), QTime(14, 5, 9));
    QCOMPARE(SheetTexts().checkedAtText(at), QStringLiteral("Checked at 14:05:09. Still nothing found."));
    QCOMPARE(SheetTexts().timeOfDay(at), QStringLiteral("14:05"));
    QLocale::setDefault(before);
}

void UiSheetsTest::activityNewestFirstAndSettledInPlace()
{
    ModelFixture f;
    SimulatedMessages messages(f.clock, f.scripts);
    messages.setLine(QStringLiteral("+15559876543"));
    // Ana's text settles only after the verification wait, so her entry starts unconfirmed.
    messages.when(QStringLiteral("+15551230001")).settleAfter = 8s;
    AppModel &model = f.makeModel();
    Runner &runner = *model.runner();

    ActivityListModel activity;
    QAbstractItemModelTester tester(&activity, QAbstractItemModelTester::FailureReportingMode::QtTest);
    activity.setRunner(&runner);
    QSignalSpy resets(&activity, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&activity, &QAbstractItemModel::dataChanged);

    AppConfig config = model.config();
    config.senderNumber = QStringLiteral("+15559876543");
    config.verifyWait = 4;
    config.delayMin = config.delayMax = 30;
    runner.start(QStringLiteral("Picnic"),
        { { "Ana Souza", "+15551230001", "Hi Ana" }, { "Ben Carter", "+15551230002", "Hi Ben" } }, config);

    QVERIFY(f.clock.advanceUntil([&] { return activity.rowCount() == 1; }, 60s));
    const QModelIndex first = activity.index(0);
    QCOMPARE(first.data(ActivityListModel::NameRole).toString(), QStringLiteral("Ana Souza"));
    QCOMPARE(first.data(ActivityListModel::StatusRole).toString(), QStringLiteral("sent_unverified"));
    // Waiting for its verdict, the row says so rather than warning.
    QCOMPARE(first.data(ActivityListModel::SymbolRole).toString(), QStringLiteral("clock"));
    QCOMPARE(first.data(ActivityListModel::DetailLineRole).toString(), QString::fromUtf8("Checking… · iMessage"));

    QVERIFY(f.clock.advanceUntil([&] { return !runner.isActive(); }, 10min));
    QCOMPARE(activity.rowCount(), 2);
    QCOMPARE(activity.index(0).data(ActivityListModel::NameRole).toString(), QStringLiteral("Ben Carter"));
    QCOMPARE(
        activity.index(0).data(ActivityListModel::DetailLineRole).toString(), QString::fromUtf8("sent · iMessage"));
    // Ana's entry was confirmed during the wait after her text, where it stood: no rebuild of the list.
    QCOMPARE(activity.index(1).data(ActivityListModel::NameRole).toString(), QStringLiteral("Ana Souza"));
    QCOMPARE(activity.index(1).data(ActivityListModel::StatusRole).toString(), QStringLiteral("sent"));
    QCOMPARE(activity.index(1).data(ActivityListModel::SymbolRole).toString(), QStringLiteral("checkmark.circle.fill"));
    QCOMPARE(resets.count(), 0);
    QVERIFY(!changes.isEmpty());
    QCOMPARE(activity.count(), 2);
}

QTEST_GUILESS_MAIN(UiSheetsTest)
#include "test_ui_sheets.moc"
