#include "RoadDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQuickItem>
#include <QSet>
#include <cstdio>

namespace {

const QString kSender = QStringLiteral("+15559876543");
const QString kSenderShown = QStringLiteral("(555) 987-6543");
const QString kOtherLine = QStringLiteral("+15550104477");
const QString kList = QStringLiteral("Book Club");
const QString kRunName = QStringLiteral("Friday dinner");
// The readable stem, then (for a name with a blank in it) "~" and a hash of the case-folded name.
const QString kRunLogFile = QStringLiteral("Friday-dinner~414b3a21aedab649.csv");

// Two versions, both placeholders, the note glued to a sentence's end the way the default template does it.
const QString kTemplate = QStringLiteral("Hi {first_name}!{custom_note} Dinner at mine on Friday, 7pm?\n"
                                         "---\n"
                                         "Hey {first_name}, are you free for dinner at mine on Friday?{custom_note}");

// The people of the demo's Book Club who can be texted, in the list's order (by name), and how Messages
// treats each in the demo's scenario.
const QString kFallback = QStringLiteral("+15550100106"); // not on iMessage: error 22, then SMS
const QString kWrongLine = QStringLiteral("+15550100104"); // leaves from the user's other line
const QString kNeverSettles = QStringLiteral("+15550100113");
const QString kNoted = QStringLiteral("+15550100103");
const QString kNote = QStringLiteral("Bring the book, we're on chapter 3!");

// The spreadsheet: a member number to tell people apart, three column placeholders (one with a fallback
// for Ben's empty pick-up time), and the note.
const QString kSheetRunName = QStringLiteral("Pickup");
const QString kSheetTemplate = QStringLiteral(
    "Hi {first_name}! Pick-up at {Pickup time|the usual time}, table {table}, member {member_no}.{custom_note}");
const QString kSheetNote = QStringLiteral("Bring the blue bag.");
const QByteArray kMembers = "Member no;First name;Last name;Mobile;Pickup time;Table\r\n"
                            "17;Anna;Berg;555 010 0301;10:30;7\r\n"
                            "18;Ben;Cole;555 010 0302;;3\r\n"
                            "19;Cy;Dorn;;11:00;4\r\n"
                            "20;Dee;Ek;555 010 0304;12:00;5\r\n";
// Sorted the other way, Ben's time filled in, and Zed added at the top.
const QByteArray kMembersEdited = "Member no;First name;Last name;Mobile;Pickup time;Table\r\n"
                                  "21;Zed;New;555 010 0305;9:15;1\r\n"
                                  "20;Dee;Ek;555 010 0304;12:00;5\r\n"
                                  "19;Cy;Dorn;;11:00;4\r\n"
                                  "18;Ben;Cole;555 010 0302;14:00;3\r\n"
                                  "17;Anna;Berg;555 010 0301;10:30;7\r\n";

void say(const QString &line)
{
    const QByteArray bytes = "e2e: " + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void expect(bool ok, const QString &what)
{
    if (!ok)
        throw StepFailure(what);
}

QStringList versionsOf(const QString &t)
{
    QStringList out;
    QStringList chunk;
    auto close = [&] {
        const QString piece = chunk.join(QLatin1Char('\n')).trimmed();
        if (!piece.isEmpty())
            out << piece;
        chunk.clear();
    };
    for (const QString &line : t.split(QLatin1Char('\n'))) {
        if (line.trimmed() == QLatin1String("---"))
            close();
        else
            chunk << line;
    }
    close();
    return out;
}

} // namespace

RoadDriver::RoadDriver(QString home, QString substitute, QString screenshots)
    : m_home(std::move(home))
    , m_substitute(std::move(substitute))
    , m_records(m_home)
{
    m_ui.setScreenshotFolder(screenshots);
    m_people = {
        { QStringLiteral("Ann Lee"), QStringLiteral("Ann"), QStringLiteral("+15550100101") },
        { QStringLiteral("Carmen Diaz"), QStringLiteral("Carmen"), QStringLiteral("+15550100103") },
        { QStringLiteral("Dev Patel"), QStringLiteral("Dev"), kWrongLine },
        { QStringLiteral("Frank Meyer"), QStringLiteral("Frank"), kFallback },
        { QStringLiteral("Grace Okafor"), QStringLiteral("Grace"), QStringLiteral("+15550100107") },
        { QStringLiteral("Ines Moreau"), QStringLiteral("Ines"), kNeverSettles },
        { QStringLiteral("Jonas Berg"), QStringLiteral("Jonas"), QStringLiteral("+15550100114") },
    };
    m_notes.insert(kNoted, kNote);
}

QString RoadDriver::expectedText(
    const QString &templateText, const QString &phone, const QString &firstName, const QString &note)
{
    const QStringList versions = versionsOf(templateText);
    if (versions.isEmpty())
        return QString();
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char byte : phone.toUtf8()) {
        h ^= quint64(quint8(byte));
        h *= 0x100000001b3ULL;
    }
    QString text = versions.at(int(h % quint64(versions.size())));
    text.replace(QLatin1String("{first_name}"), firstName);
    const QString trimmed = note.trimmed();
    text.replace(QLatin1String("{custom_note}"), trimmed.isEmpty() ? QString() : QLatin1Char(' ') + trimmed);
    return text.trimmed();
}

int RoadDriver::run()
{
    QElapsedTimer clock;
    clock.start();
    try {
        road();
    } catch (const StepFailure &e) {
        say(QStringLiteral("FAILED after %1 s: %2").arg(clock.elapsed() / 1000).arg(QString::fromStdString(e.what())));
        say(QStringLiteral("picture of the failure: %1").arg(m_ui.screenshot(QStringLiteral("failed"))));
        say(QStringLiteral("on screen:\n") + m_ui.describe());
        return 1;
    }
    say(QStringLiteral("the whole road held, in %1 s").arg(clock.elapsed() / 1000));
    return 0;
}

void RoadDriver::road()
{
    m_ui.attach();
    firstStart();
    chooseListAndPeople();
    writeMessage();
    m_rowidBeforeRun = m_records.lastRowid();
    sendAndConfirm(kRunName, int(m_people.size()));
    followTheRun();
    repliesAndAStop();
    checkOutsideRecords();
    secondRunSendsNobody();
    spreadsheetRoad();
}

void RoadDriver::firstStart()
{
    say(QStringLiteral("first start: terms"));
    m_ui.waitForText(QStringLiteral("Before you send"), 20000);
    m_ui.screenshot(QStringLiteral("terms"));
    m_ui.clickButton(QStringLiteral("I Agree"));

    say(QStringLiteral("no history yet: Full Disk Access help"));
    m_ui.waitForText(QStringLiteral("Parlane needs Full Disk Access"), 20000);
    m_ui.screenshot(QStringLiteral("full-disk-access"));
    // The history becomes readable the way it does once access is granted: it is simply there now. The
    // substitute seeds a whole demo home (it never seeds over an address book), so it seeds a scratch home
    // and its Library, where Messages keeps the history, moves into place.
    const QString scratch = m_home + QStringLiteral(".history-seed");
    QDir(scratch).removeRecursively();
    QProcess seed;
    seed.start(m_substitute, { QStringLiteral("--home"), scratch, QStringLiteral("seed-demo") });
    expect(seed.waitForFinished(30000) && seed.exitStatus() == QProcess::NormalExit && seed.exitCode() == 0,
        QStringLiteral("seed-demo failed: ") + QString::fromUtf8(seed.readAllStandardError()));
    expect(QDir().rename(
               QDir(scratch).filePath(QStringLiteral("Library")), QDir(m_home).filePath(QStringLiteral("Library"))),
        QStringLiteral("couldn't move the seeded history into place"));
    QDir(scratch).removeRecursively();
    m_ui.clickButton(QStringLiteral("Check Again"));

    say(QStringLiteral("history found: choose the sending number"));
    m_ui.waitForText(QStringLiteral("Which number do you text from?"), 20000);
    QQuickItem *number = m_ui.waitFor(
        QStringLiteral("a button for %1").arg(kSenderShown),
        [&]() -> QQuickItem * {
            QQuickItem *b = m_ui.findButton(kSenderShown);
            if (!b)
                b = m_ui.find([&](QQuickItem *i) {
                    return UiProbe::inherits(i, "QQuickAbstractButton") && UiProbe::textOf(i).contains(kSenderShown);
                });
            return b;
        },
        10000);
    m_ui.screenshot(QStringLiteral("sender-setup"));
    m_ui.click(number);
    m_ui.waitUntil(
        QStringLiteral("the setup sheet closing"),
        [&] { return !m_ui.findText(QStringLiteral("Which number do you text from?")); }, 10000);

    const QJsonObject config = m_records.config();
    expect(config.value(QLatin1String("termsAccepted")).toString() == QLatin1String("1"),
        QStringLiteral("config.json does not record the accepted terms"));
    expect(config.value(QLatin1String("termsAcceptedAt")).isDouble(),
        QStringLiteral("config.json does not record when the terms were accepted"));
    expect(config.value(QLatin1String("senderNumber")).toString() == kSender,
        QStringLiteral("config.json has sender number %1").arg(config.value(QLatin1String("senderNumber")).toString()));
}

void RoadDriver::chooseListAndPeople()
{
    say(QStringLiteral("choose the list %1").arg(kList));
    m_ui.click(m_ui.waitForRevealed(
        kList, [&] { return m_ui.findText(kList); }, 20000));
    // Only the Book Club has exactly one person who can't be texted (Pat, who has no number).
    m_ui.waitForText(QStringLiteral("Can't text · 1"), 20000);
    m_ui.reveal([&] { return m_ui.findText(QStringLiteral("No usable phone number.")); });
    m_ui.screenshot(QStringLiteral("list"));

    say(QStringLiteral("check the people"));
    for (const Person &p : m_people) {
        QQuickItem *box = m_ui.waitForRevealed(
            QStringLiteral("the checkbox of %1").arg(p.name), [&] { return m_ui.checkboxFor(p.name); }, 10000);
        expect(UiProbe::isEnabled(box), QStringLiteral("%1 can't be checked").arg(p.name));
        if (!UiProbe::isChecked(box))
            m_ui.click(box);
        m_ui.waitUntil(
            QStringLiteral("%1 being checked").arg(p.name),
            [&] {
                QQuickItem *b = m_ui.reveal([&] { return m_ui.checkboxFor(p.name); });
                return b && UiProbe::isChecked(b);
            },
            5000);
    }
    m_ui.waitForButton(QStringLiteral("Send to %1…").arg(m_people.size()));
}

void RoadDriver::writeMessage()
{
    say(QStringLiteral("write the message"));
    QQuickItem *editor = m_ui.waitFor(
        QStringLiteral("the message editor"),
        [&] {
            QQuickItem *e = m_ui.find([](QQuickItem *i) {
                return UiProbe::inherits(i, "QQuickTextEdit") && UiProbe::accessibleName(i) == QLatin1String("Message");
            });
            if (!e)
                e = m_ui.find([](QQuickItem *i) {
                    return UiProbe::inherits(i, "QQuickTextEdit") && !i->property("readOnly").toBool();
                });
            return e;
        },
        10000);
    m_ui.clearField(editor);
    m_ui.type(editor, kTemplate);
    m_ui.waitUntil(
        QStringLiteral("the editor showing the typed message"), [&] { return UiProbe::textOf(editor) == kTemplate; },
        5000);
    m_ui.waitForText(QStringLiteral("Each person always gets the same version."));

    say(QStringLiteral("give Carmen a note"));
    const QString noted = m_people.at(1).name;
    m_ui.click(m_ui.waitForRevealed(
        QStringLiteral("Add note for %1").arg(noted),
        [&] {
            return m_ui.inRowOf(noted, [](QQuickItem *i) {
                return UiProbe::textOf(i) == QLatin1String("Add note")
                    || UiProbe::accessibleName(i) == QLatin1String("Add note");
            });
        },
        10000));
    QQuickItem *noteField = m_ui.waitForRevealed(
        QStringLiteral("the note field of %1").arg(noted),
        [&] {
            return m_ui.inRowOf(noted, [](QQuickItem *i) {
                return i->property("placeholderText").toString() == QLatin1String("Personal note");
            });
        },
        10000);
    m_ui.type(noteField, kNote);
    const QString carmen = expectedText(kTemplate, kNoted, QStringLiteral("Carmen"), kNote);
    m_ui.waitForRevealed(
        QStringLiteral("Carmen's text with her note"), [&] { return m_ui.findText(carmen); }, 5000);
    m_ui.screenshot(QStringLiteral("message"));
}

void RoadDriver::sendAndConfirm(const QString &runName, int checked)
{
    say(QStringLiteral("send, and confirm the run %1").arg(runName));
    m_ui.clickButton(QStringLiteral("Send to %1…").arg(checked));
    m_ui.waitForText(QStringLiteral("Send to %1 people?").arg(checked));
    // The example is the first checked person's own text.
    const Person &first = m_people.first();
    m_ui.waitForText(QStringLiteral("Example for ") + first.firstName);
    m_ui.waitForText(expectedText(kTemplate, first.phone, first.firstName, m_notes.value(first.phone)));
    QQuickItem *name = m_ui.waitFor(
        QStringLiteral("the Run name field"),
        [&] {
            return m_ui.find(
                [](QQuickItem *i) { return i->property("placeholderText").toString() == QLatin1String("Run name"); });
        },
        5000);
    if (UiProbe::textOf(name) != runName) {
        m_ui.clearField(name);
        m_ui.type(name, runName);
    }
    m_ui.waitUntil(
        QStringLiteral("the run name reading %1").arg(runName), [&] { return UiProbe::textOf(name) == runName; }, 5000);
    m_ui.screenshot(runName == kRunName ? QStringLiteral("confirm") : QStringLiteral("confirm-again"));
    m_ui.clickButton(QStringLiteral("Start Sending"));
}

void RoadDriver::followTheRun()
{
    say(QStringLiteral("the run goes"));
    m_ui.waitForButton(QStringLiteral("Stop"), 20000);
    m_ui.waitForTextContaining(QStringLiteral("Sending to "), 20000);
    m_ui.screenshot(QStringLiteral("running"));

    say(QStringLiteral("it pauses when Dev's text leaves from the other line"));
    const QString pause = QStringLiteral("Dev Patel got it from (555) 010-4477, not (555) 987-6543. Fix the line on "
                                         "your iPhone, then resume.");
    m_ui.waitForTextContaining(pause, 120000);
    m_ui.waitForButton(QStringLiteral("Resume"));
    m_ui.screenshot(QStringLiteral("wrong-line-pause"));
    m_ui.clickButton(QStringLiteral("Resume"));
    m_ui.waitUntil(
        QStringLiteral("the run going on after Resume"),
        [&] { return !m_ui.findTextContaining(pause) && !m_ui.findButton(QStringLiteral("Resume")); }, 10000);

    say(QStringLiteral("Frank has no iMessage: the text goes again by SMS"));
    m_ui.waitForTextContaining(QStringLiteral("SMS (fallback)"), 120000);
    m_ui.screenshot(QStringLiteral("sms-fallback"));

    say(QStringLiteral("Ines's text never settles: the run checks its last sends, then finishes"));
    m_ui.waitForTextContaining(QStringLiteral("Checking the last sends."), 120000);
    m_ui.screenshot(QStringLiteral("checking"));
    // The end line counts what needs a look: Ines's text, and the one that left from the other line.
    const QString finished
        = QStringLiteral("Finished: %1 sent, 1 not confirmed, 1 from your other line.").arg(m_people.size());
    m_ui.waitForTextContaining(finished, 200000);
    // At once, without a reload: everyone the run texted is marked sent and no longer checked.
    m_ui.waitUntil(
        QStringLiteral("the Send button without a count once everyone is sent"),
        [&] {
            QQuickItem *send = m_ui.findButton(QStringLiteral("Send"));
            return send && !UiProbe::isEnabled(send);
        },
        10000);
    for (const Person &p : m_people) {
        QQuickItem *box = m_ui.waitForRevealed(
            QStringLiteral("the checkbox of %1").arg(p.name), [&] { return m_ui.checkboxFor(p.name); }, 10000);
        expect(!UiProbe::isChecked(box) && !UiProbe::isEnabled(box),
            QStringLiteral("%1 is still offered after the run").arg(p.name));
        expect(m_ui.inRowOf(p.name, [](QQuickItem *i) { return UiProbe::textOf(i) == QLatin1String("Sent"); }),
            QStringLiteral("%1 has no Sent mark after the run").arg(p.name));
    }
    m_ui.screenshot(QStringLiteral("finished"));
}

void RoadDriver::repliesAndAStop()
{
    // By its checkbox's name alone: the activity list names everybody, and a looser search would take a row
    // there for a person of the recipients pane.
    auto listed = [&](const QString &name) {
        return m_ui.find([&](QQuickItem *i) {
            return UiProbe::inherits(i, "QQuickCheckBox") && UiProbe::accessibleName(i) == QStringLiteral("Select ") + name;
        }) != nullptr;
    };
    say(QStringLiteral("Ann replies, Grace asks not to be texted"));
    m_ui.waitForTextContaining(QStringLiteral("Lovely, count me in!"), 120000);
    const QString stop = QStringLiteral("Asked not to be texted (replied \"Stop\" on ");
    m_ui.waitForTextContaining(stop, 120000);
    expect(!m_ui.findTextContaining(QStringLiteral("What should I bring?")),
        QStringLiteral("the reply line shows more than the reply's first line"));
    // Ann's was the first text, at the foot of the activity list.
    m_ui.reveal([&] { return m_ui.findTextContaining(QStringLiteral("Lovely, count me in!")); });
    m_ui.screenshot(QStringLiteral("replies"));

    m_ui.clickButton(QStringLiteral("Replies"));
    m_ui.waitUntil(
        QStringLiteral("the Replies filter showing Ann and Grace only"),
        [&] {
            return listed(QStringLiteral("Ann Lee")) && listed(QStringLiteral("Grace Okafor"))
                && !listed(QStringLiteral("Carmen Diaz"));
        },
        10000);
    QQuickItem *box = m_ui.checkboxFor(QStringLiteral("Grace Okafor"));
    expect(box && !UiProbe::isEnabled(box), QStringLiteral("Grace can still be checked"));
    m_ui.screenshot(QStringLiteral("replies-filter"));

    m_ui.clickButton(QStringLiteral("Allow again\u2026"));
    m_ui.waitForTextContaining(QStringLiteral("Grace Okafor replied \"Stop\" on "), 10000);
    m_ui.screenshot(QStringLiteral("allow-again"));
    // She stays on the list of people not to text.
    m_ui.clickButton(QStringLiteral("Cancel"));
    m_ui.waitUntil(
        QStringLiteral("the sheet closing"), [&] { return !m_ui.findTextContaining(QStringLiteral("Grace Okafor replied ")); },
        10000);
    m_ui.clickButton(QStringLiteral("All"));
    m_ui.waitUntil(
        QStringLiteral("everybody shown again"), [&] { return listed(QStringLiteral("Carmen Diaz")); },
        10000);
    const QJsonObject optOuts = m_records.optOuts();
    const QJsonArray list = optOuts.value(QLatin1String("optOuts")).toArray();
    expect(list.size() == 1 && list.first().toObject().value(QLatin1String("phone")).toString() == QLatin1String("+15550100107")
            && list.first().toObject().value(QLatin1String("reply")).toString() == QLatin1String("Stop")
            && !list.first().toObject().contains(QLatin1String("allowedAgainAt")),
        QStringLiteral("optouts.json holds %1").arg(QString::fromUtf8(QJsonDocument(optOuts).toJson(QJsonDocument::Compact))));
}

void RoadDriver::checkOutsideRecords()
{
    say(QStringLiteral("check the run log, the recorded texts and config.json"));
    expect(m_records.runLogFiles() == QStringList { kRunLogFile },
        QStringLiteral("run logs are %1, expected %2")
            .arg(m_records.runLogFiles().join(QLatin1String(", ")), kRunLogFile));
    QString header;
    const QList<OutsideRecords::LogRow> rows = m_records.runLog(kRunLogFile, &header);
    expect(header == QLatin1String("time,batch,name,phone,service,line,status,detail"),
        QStringLiteral("run log header is %1").arg(header));
    expect(rows.size() == m_people.size(),
        QStringLiteral("run log has %1 rows, expected one per person (%2)").arg(rows.size()).arg(m_people.size()));
    for (int i = 0; i < m_people.size(); ++i) {
        const Person &p = m_people.at(i);
        const OutsideRecords::LogRow &r = rows.at(i);
        const QString where = QStringLiteral("run log row %1 (%2): ").arg(i + 1).arg(p.name);
        expect(r.name == p.name && r.phone == p.phone, where + QStringLiteral("is for %1 %2").arg(r.name, r.phone));
        expect(r.runName == kRunName, where + QStringLiteral("run name %1").arg(r.runName));
        expect(QDateTime::fromString(r.time, Qt::ISODate).isValid(), where + QStringLiteral("time %1").arg(r.time));
        if (p.phone == kNeverSettles) {
            // Recorded, never settled: Messages has it, but hasn't confirmed it.
            expect(r.status == QLatin1String("sent_unverified") && r.service == QLatin1String("iMessage")
                    && r.line == kSender
                    && r.detail == QLatin1String("Messages hasn't confirmed it yet. Check the thread."),
                where + QStringLiteral("%1 · %2 · %3 · %4").arg(r.status, r.service, r.line, r.detail));
        } else if (p.phone == kFallback) {
            expect(
                r.status == QLatin1String("sent") && r.service == QLatin1String("SMS (fallback)") && r.line == kSender,
                where
                    + QStringLiteral("%1 · %2 · %3, expected sent by SMS (fallback)").arg(r.status, r.service, r.line));
        } else if (p.phone == kWrongLine) {
            expect(r.status == QLatin1String("sent") && r.line == kOtherLine,
                where + QStringLiteral("%1 · %2, expected sent from %3").arg(r.status, r.line, kOtherLine));
        } else {
            expect(r.status == QLatin1String("sent") && r.service == QLatin1String("iMessage") && r.line == kSender
                    && r.detail.isEmpty(),
                where + QStringLiteral("%1 · %2 · %3 · %4").arg(r.status, r.service, r.line, r.detail));
        }
    }

    // What Messages got: each person one text that went out (Frank's iMessage failed first), the text
    // rendered for them.
    const QList<OutsideRecords::Message> messages = m_records.sentMessages(m_rowidBeforeRun);
    QMap<QString, QList<OutsideRecords::Message>> byHandle;
    for (const OutsideRecords::Message &m : messages)
        byHandle[m.handle].append(m);
    expect(byHandle.size() == m_people.size(),
        QStringLiteral("Messages recorded texts to %1 numbers (%2), expected %3")
            .arg(byHandle.size())
            .arg(QStringList(byHandle.keys()).join(QLatin1String(", ")))
            .arg(m_people.size()));
    for (const Person &p : m_people) {
        const QList<OutsideRecords::Message> got = byHandle.value(p.phone);
        const QString text = expectedText(kTemplate, p.phone, p.firstName, m_notes.value(p.phone));
        const QString who = QStringLiteral("%1 (%2): ").arg(p.name, p.phone);
        const int expectedCount = p.phone == kFallback ? 2 : 1;
        expect(got.size() == expectedCount, who + QStringLiteral("%1 texts recorded").arg(got.size()));
        for (const OutsideRecords::Message &m : got)
            expect(m.text == text, who + QStringLiteral("got \"%1\", expected \"%2\"").arg(m.text, text));
        const OutsideRecords::Message &last = got.last();
        if (p.phone == kFallback) {
            expect(got.first().service == QLatin1String("iMessage") && got.first().error == 22,
                who + QStringLiteral("first try was %1 with error %2").arg(got.first().service).arg(got.first().error));
            expect(last.service == QLatin1String("SMS") && last.error == 0 && last.sent,
                who + QStringLiteral("the SMS was %1, error %2").arg(last.service).arg(last.error));
        } else if (p.phone == kNeverSettles) {
            expect(!last.sent && last.error == 0, who + QStringLiteral("settled after all"));
        } else {
            expect(last.service == QLatin1String("iMessage") && last.sent && last.error == 0,
                who + QStringLiteral("%1, sent %2, error %3").arg(last.service).arg(last.sent).arg(last.error));
            expect(last.line == (p.phone == kWrongLine ? kOtherLine : kSender),
                who + QStringLiteral("left from %1").arg(last.line));
        }
    }

    const QJsonObject config = m_records.config();
    const QJsonObject templates = config.value(QLatin1String("templates")).toObject();
    bool templateStored = false;
    for (auto it = templates.begin(); it != templates.end(); ++it)
        templateStored = templateStored || it.value().toString() == kTemplate;
    expect(templateStored, QStringLiteral("config.json does not hold the typed message"));
    const QJsonObject notes = config.value(QLatin1String("notes")).toObject();
    expect(notes.size() == 1 && notes.begin().value().toString() == kNote,
        QStringLiteral("config.json notes: %1")
            .arg(QString::fromUtf8(QJsonDocument(notes).toJson(QJsonDocument::Compact))));
    const QJsonObject picks = config.value(QLatin1String("picks")).toObject();
    bool picked = false;
    for (auto it = picks.begin(); it != picks.end(); ++it)
        picked = picked || it.value().toArray().size() == m_people.size();
    expect(picked, QStringLiteral("config.json does not keep the %1 checked people of the list").arg(m_people.size()));
    expect(config.value(QLatin1String("selectedGroupID")).isString()
            && config.value(QLatin1String("selectedGroupID")).toString() != QLatin1String("__all_contacts__"),
        QStringLiteral("config.json does not keep the chosen list"));
    // The demo's pacing came from its settings file and is still there.
    expect(
        config.value(QLatin1String("delayMax")).toDouble() <= 10, QStringLiteral("config.json lost the demo's pacing"));
}

void RoadDriver::secondRunSendsNobody()
{
    say(QStringLiteral("nobody the run texted can be checked for a second run"));
    const qint64 before = m_records.lastRowid();
    const int rowsBefore = m_records.runLog(kRunLogFile).size();
    m_ui.clickButton(QStringLiteral("Select All"));
    m_ui.settle(500);
    QQuickItem *send = m_ui.findButton(QStringLiteral("Send"));
    expect(send && !UiProbe::isEnabled(send), QStringLiteral("Select All offered the people already sent again"));
    m_ui.screenshot(QStringLiteral("second-run"));
    // Long enough for a text that did go out to show in the history.
    m_ui.settle(3000);
    expect(m_records.sentMessages(before).isEmpty(), QStringLiteral("the second run handed texts to Messages"));
    expect(m_records.runLog(kRunLogFile).size() == rowsBefore, QStringLiteral("the second run added run-log rows"));
}

void RoadDriver::spreadsheetRoad()
{
    struct Member
    {
        QString name, firstName, phone, pickup, table, number;
    };
    const QList<Member> members {
        { "Anna Berg", "Anna", "+15550100301", "10:30", "7", "17" },
        { "Ben Cole", "Ben", "+15550100302", "the usual time", "3", "18" },
        { "Dee Ek", "Dee", "+15550100304", "12:00", "5", "20" },
    };
    const Member zed { "Zed New", "Zed", "+15550100305", "9:15", "1", "21" };
    // Worked out here, not by the application: every placeholder replaced by hand.
    const auto textFor = [&](const Member &m) {
        QString t = kSheetTemplate;
        t.replace(QLatin1String("{first_name}"), m.firstName);
        t.replace(QLatin1String("{Pickup time|the usual time}"), m.pickup);
        t.replace(QLatin1String("{table}"), m.table);
        t.replace(QLatin1String("{member_no}"), m.number);
        t.replace(QLatin1String("{custom_note}"), m.firstName == QLatin1String("Anna") ? ' ' + kSheetNote : QString());
        return t;
    };
    const QString path = QDir(m_home).filePath(QStringLiteral("Members.csv"));
    const auto write = [&](const QByteArray &bytes) {
        // As a spreadsheet program saves: a new file renamed over the old one.
        QFile f(path + QStringLiteral(".saving"));
        expect(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size(),
            QStringLiteral("couldn't write Members.csv"));
        f.close();
        QFile::remove(path);
        expect(QFile::rename(path + QStringLiteral(".saving"), path), QStringLiteral("couldn't save Members.csv"));
    };

    say(QStringLiteral("a spreadsheet dropped on the window becomes a list"));
    m_ui.clickButton(QStringLiteral("All"));
    write(kMembers);
    m_ui.dropFile(path);
    m_ui.waitForText(QStringLiteral("Spreadsheets"), 20000);
    m_ui.waitForText(QStringLiteral("Row 4: no phone number."), 20000);
    m_ui.screenshot(QStringLiteral("spreadsheet"));

    say(QStringLiteral("choose its columns: the member number tells people apart"));
    QQuickItem *row = m_ui.waitFor(
        QStringLiteral("the sidebar's row of Members.csv"),
        [&]() -> QQuickItem * {
            QQuickItem *leftmost = nullptr;
            for (QQuickItem *i : m_ui.shownItems()) {
                if (UiProbe::textOf(i) == QLatin1String("Members.csv")
                    && (!leftmost || i->mapToScene(QPointF()).x() < leftmost->mapToScene(QPointF()).x()))
                    leftmost = i;
            }
            return leftmost;
        },
        10000);
    m_ui.rightClick(row);
    m_ui.clickButton(QStringLiteral("Columns\u2026"));
    m_ui.waitForText(QStringLiteral("Columns of Members.csv"));
    m_ui.click(m_ui.waitFor(
        QStringLiteral("the identity column's menu"),
        [&] {
            return m_ui.find([](QQuickItem *i) {
                return UiProbe::inherits(i, "QQuickComboBox")
                    && UiProbe::accessibleName(i) == QLatin1String("Tells people apart");
            });
        },
        5000));
    m_ui.clickButton(QStringLiteral("Member no"));
    m_ui.screenshot(QStringLiteral("columns"));
    m_ui.clickButton(QStringLiteral("Done"));
    m_ui.waitUntil(
        QStringLiteral("config.json keeping the chosen identity column"),
        [&] {
            const QJsonArray sheets = m_records.config().value(QLatin1String("spreadsheets")).toArray();
            return sheets.size() == 1
                && sheets.first().toObject().value(QLatin1String("identityColumn")).toString()
                == QLatin1String("Member no");
        },
        10000);

    say(QStringLiteral("a message with three column placeholders and a fallback"));
    QQuickItem *editor = m_ui.waitFor(
        QStringLiteral("the message editor"),
        [&] {
            return m_ui.find([](QQuickItem *i) {
                return UiProbe::inherits(i, "QQuickTextEdit") && UiProbe::accessibleName(i) == QLatin1String("Message");
            });
        },
        10000);
    m_ui.clearField(editor);
    m_ui.type(editor, kSheetTemplate);
    m_ui.waitUntil(
        QStringLiteral("the editor showing the typed message"),
        [&] { return UiProbe::textOf(editor) == kSheetTemplate; }, 5000);
    m_ui.click(m_ui.waitForRevealed(
        QStringLiteral("Add note for Anna Berg"),
        [&] {
            return m_ui.inRowOf(QStringLiteral("Anna Berg"), [](QQuickItem *i) {
                return UiProbe::textOf(i) == QLatin1String("Add note")
                    || UiProbe::accessibleName(i) == QLatin1String("Add note");
            });
        },
        10000));
    m_ui.type(m_ui.waitForRevealed(
                  QStringLiteral("the note field of Anna Berg"),
                  [&] {
                      return m_ui.inRowOf(QStringLiteral("Anna Berg"), [](QQuickItem *i) {
                          return i->property("placeholderText").toString() == QLatin1String("Personal note");
                      });
                  },
                  10000),
        kSheetNote);
    for (const Member &m : members)
        m_ui.waitForRevealed(
            QStringLiteral("%1's text").arg(m.name), [&] { return m_ui.findText(textFor(m)); }, 10000);
    for (const Member &m : members) {
        QQuickItem *box = m_ui.waitForRevealed(
            QStringLiteral("the checkbox of %1").arg(m.name), [&] { return m_ui.checkboxFor(m.name); }, 10000);
        if (!UiProbe::isChecked(box))
            m_ui.click(box);
    }
    m_ui.screenshot(QStringLiteral("spreadsheet-message"));
    const qint64 before = m_records.lastRowid();
    sendSpreadsheetRun(int(members.size()), kSheetRunName);

    say(QStringLiteral("the file edited and sorted the other way; Zed added"));
    write(kMembersEdited);
    m_ui.waitForRevealed(
        QStringLiteral("Zed in the list"), [&] { return m_ui.findText(textFor(zed)); }, 20000);
    // Anna's note stayed with her, though her row moved from the top to the bottom.
    m_ui.waitForRevealed(
        QStringLiteral("Anna's text with her note"), [&] { return m_ui.findText(textFor(members.first())); }, 10000);
    m_ui.clickButton(QStringLiteral("Select All"));
    m_ui.screenshot(QStringLiteral("spreadsheet-edited"));
    sendSpreadsheetRun(1, kSheetRunName);

    say(QStringLiteral("nobody texted twice; each got their own text"));
    QMap<QString, QList<OutsideRecords::Message>> byHandle;
    for (const OutsideRecords::Message &m : m_records.sentMessages(before))
        byHandle[m.handle].append(m);
    QList<Member> everybody = members;
    everybody.append(zed);
    expect(byHandle.size() == everybody.size(),
        QStringLiteral("Messages recorded texts to %1").arg(QStringList(byHandle.keys()).join(QLatin1String(", "))));
    for (const Member &m : everybody) {
        const QList<OutsideRecords::Message> got = byHandle.value(m.phone);
        expect(got.size() == 1, QStringLiteral("%1 got %2 texts").arg(m.name).arg(got.size()));
        expect(got.first().text == textFor(m),
            QStringLiteral("%1 got \"%2\", expected \"%3\"").arg(m.name, got.first().text, textFor(m)));
    }
    const QJsonObject notes = m_records.config().value(QLatin1String("notes")).toObject();
    bool kept = false;
    for (auto it = notes.begin(); it != notes.end(); ++it)
        kept = kept || (it.key().endsWith(QLatin1String("Members.csv#17")) && it.value().toString() == kSheetNote);
    expect(kept,
        QStringLiteral("config.json lost Anna's note: %1")
            .arg(QString::fromUtf8(QJsonDocument(notes).toJson(QJsonDocument::Compact))));
}

void RoadDriver::sendSpreadsheetRun(int checked, const QString &runName)
{
    say(QStringLiteral("send to %1 under %2").arg(checked).arg(runName));
    m_ui.clickButton(QStringLiteral("Send to %1\u2026").arg(checked), 20000);
    m_ui.waitForText(
        checked == 1 ? QStringLiteral("Send to 1 person?") : QStringLiteral("Send to %1 people?").arg(checked));
    QQuickItem *name = m_ui.waitFor(
        QStringLiteral("the Run name field"),
        [&] {
            return m_ui.find(
                [](QQuickItem *i) { return i->property("placeholderText").toString() == QLatin1String("Run name"); });
        },
        5000);
    if (UiProbe::textOf(name) != runName) {
        m_ui.clearField(name);
        m_ui.type(name, runName);
    }
    m_ui.waitUntil(
        QStringLiteral("the run name reading %1").arg(runName), [&] { return UiProbe::textOf(name) == runName; }, 5000);
    m_ui.clickButton(QStringLiteral("Start Sending"));
    m_ui.waitForTextContaining(QStringLiteral("Finished: %1 sent.").arg(checked), 200000);
    m_ui.screenshot(QStringLiteral("spreadsheet-finished-%1").arg(checked));
}
