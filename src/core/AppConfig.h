#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// Everything kept between launches apart from the run logs. Saved whole, as config.json, by the model's
// one save path.
struct AppConfig
{
    Q_GADGET
    Q_PROPERTY(QString senderNumber MEMBER senderNumber)
    Q_PROPERTY(double delayMin MEMBER delayMin)
    Q_PROPERTY(double delayMax MEMBER delayMax)
    Q_PROPERTY(qint64 maxPerRun MEMBER maxPerRun)
    Q_PROPERTY(QString sendingStart MEMBER sendingStart)
    Q_PROPERTY(QString sendingEnd MEMBER sendingEnd)
    Q_PROPERTY(qint64 maxFailures MEMBER maxFailures)
    Q_PROPERTY(double verifyWait MEMBER verifyWait)
    Q_PROPERTY(QString selectedListId READ selectedListIdText WRITE setSelectedListIdText)
    Q_PROPERTY(bool hasSelectedListId READ hasSelectedListId)
    Q_PROPERTY(QVariantMap templates READ templatesMap)
    Q_PROPERTY(QVariantMap notes READ notesMap)
    Q_PROPERTY(QString termsAccepted MEMBER termsAccepted)
    Q_PROPERTY(QString phoneRegion READ phoneRegionText WRITE setPhoneRegionText)
    Q_PROPERTY(QStringList addressBookFolders MEMBER addressBookFolders)
    Q_PROPERTY(QString sendingPhoneId READ sendingPhoneId)
    Q_PROPERTY(QString sendingPhoneName READ sendingPhoneName)

public:
    QString senderNumber;
    double delayMin = 30;
    double delayMax = 60;
    qint64 maxPerRun = 60;
    QString sendingStart = QStringLiteral("10:00");
    QString sendingEnd = QStringLiteral("20:00");
    qint64 maxFailures = 3;
    double verifyWait = 20;
    std::optional<QString> selectedListId;
    QMap<QString, QString> templates;
    QMap<QString, QString> notes;
    QMap<QString, QStringList> picks;
    QString termsAccepted;
    // Seconds since 2001-01-01 00:00:00 UTC, kept as the file holds it so a read and write change nothing.
    std::optional<double> termsAcceptedAt;
    // The ISO 3166 code of the region whose numbers may be written without a country code; absent, as in
    // files written before it existed, it follows the system's locale.
    std::optional<QString> phoneRegion;
    // Folders of vCard files read besides the data folder's own "contacts" folder, each with its
    // collections one level down. Written only when there are some, so files of users who added none
    // keep their form.
    QStringList addressBookFolders;

    // The user's phone that texts go through, by KDE Connect, instead of Messages: its device id, and its
    // name as it was when chosen, for the sentences while it is away.
    struct SendingPhone
    {
        QString deviceId;
        QString name;
        bool operator==(const SendingPhone &) const = default;
    };
    // Written only when chosen, so files of users who send through Messages keep their form.
    std::optional<SendingPhone> sendingPhone;

    // A spreadsheet the user added as a list, and the columns chosen for it, each named by its header;
    // a column left empty is found from the file.
    struct Spreadsheet
    {
        QString path;
        QString phoneColumn;
        QString firstNameColumn;
        QString nameColumn;
        // Tells the rows' people apart when chosen; otherwise their numbers do.
        QString identityColumn;
        bool operator==(const Spreadsheet &) const = default;
    };
    // In the order added. Written only when there are some, so files of users who added none keep their form.
    QList<Spreadsheet> spreadsheets;
    // The added spreadsheet of that path; none when it was not added.
    const Spreadsheet *spreadsheet(const QString &path) const;

    bool operator==(const AppConfig &other) const = default;

    // The range a hand-edited settings file's numbers are held to as they are read, before anything converts
    // them: waits of more than a day are not pacing but typing errors, and counts beyond a million mean "no
    // limit" as well as any larger number does.
    static constexpr double kMaxSeconds = 24 * 60 * 60;
    static constexpr qint64 kMaxCount = 1000000;
    // The record with its waits in [0, kMaxSeconds] (a value that is not a number takes the default) and its
    // counts in [0, kMaxCount]; the same for a record that is already inside.
    AppConfig clamped() const;
    // A wait in seconds as whole milliseconds, held to [0, kMaxSeconds] the same way (not a number: 0).
    static qint64 milliseconds(double seconds);

    static AppConfig load();
    static AppConfig load(const QString &path);
    // As the application starts: a settings file that is there and cannot be read (cut short, a wrong type,
    // not JSON, a link to something else) is moved aside as config.json.damaged-<time> before the defaults
    // take its place, so the next change cannot write over what it held; a link is moved itself, its target
    // is left alone. `*keptAs` tells where it went.
    static AppConfig loadKeepingDamaged(const QString &path, const QDateTime &now, std::optional<QString> *keptAs);
    // Writes the settings file; false when it could not, with why in `problem` (the file then stays as it
    // was). Never writes over a file, or through a link to a file, that does not hold a settings record: that
    // is first moved aside as above, and when it cannot be, nothing is written.
    bool save(QString *problem = nullptr) const;
    bool save(const QString &path, QString *problem = nullptr) const;

    // The whole record as the settings file holds it, and back. fromJson fails on anything but a JSON
    // object whose present keys all have the right type.
    QByteArray toJson() const;
    static std::optional<AppConfig> fromJson(const QByteArray &bytes);

    bool isOutsideSendingHours(const QDateTime &at) const;

    static double secondsSinceReference(const QDateTime &t);
    static QDateTime dateFromReference(double seconds);

    // QML-facing views of the optional and map fields.
    QString selectedListIdText() const { return selectedListId.value_or(QString()); }
    void setSelectedListIdText(const QString &id)
    {
        selectedListId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    }
    bool hasSelectedListId() const { return selectedListId.has_value(); }
    QString phoneRegionText() const { return phoneRegion.value_or(QString()); }
    void setPhoneRegionText(const QString &code)
    {
        phoneRegion = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    }
    QString sendingPhoneId() const { return sendingPhone ? sendingPhone->deviceId : QString(); }
    QString sendingPhoneName() const { return sendingPhone ? sendingPhone->name : QString(); }
    QVariantMap templatesMap() const;
    QVariantMap notesMap() const;
};

// Clock-time text such as "20:00" as minutes after midnight; nothing when it does not read as two numbers.
std::optional<qint64> minutesOfDay(const QString &text);
