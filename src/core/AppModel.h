#pragma once

#include "AppConfig.h"

#include <ContactsService.h>
#include <GroupInfo.h>
#include <MessagesTransport.h>
#include <NumberInfo.h>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <Recipient.h>
#include <Runner.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class RandomSource;
class ScriptRunner;
class AliasSource;
class ContactStore;
class KeepAwake;
class Workspace;

// The one object that holds everything the screens show and everything the user changes. One per process;
// every field is read and written on the main thread.
class AppModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppConfig config READ config WRITE setConfig NOTIFY configChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool selectedOnly READ selectedOnly WRITE setSelectedOnly NOTIFY selectedOnlyChanged)
    Q_PROPERTY(qint64 allContactsCount READ allContactsCount NOTIFY allContactsCountChanged)
    Q_PROPERTY(QString batchName READ batchName WRITE setBatchName NOTIFY batchNameChanged)
    Q_PROPERTY(bool contactsAllowed READ contactsAllowed NOTIFY contactsAllowedChanged)
    Q_PROPERTY(bool dbOK READ dbOK NOTIFY dbOKChanged)
    Q_PROPERTY(QString dbError READ dbError NOTIFY dbErrorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString alert READ alertText WRITE setAlertText NOTIFY alertChanged)
    Q_PROPERTY(bool hasAlert READ hasAlert NOTIFY alertChanged)
    Q_PROPERTY(QString testPhone READ testPhone WRITE setTestPhone NOTIFY testPhoneChanged)
    Q_PROPERTY(QString testResult READ testResult NOTIFY testResultChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
    Q_PROPERTY(bool skippedSenderSetup READ skippedSenderSetup WRITE setSkippedSenderSetup NOTIFY skippedSenderSetupChanged)
    Q_PROPERTY(bool showingFDAHelp READ showingFDAHelp WRITE setShowingFDAHelp NOTIFY showingFDAHelpChanged)
    Q_PROPERTY(bool skippedFDAHelp READ skippedFDAHelp WRITE setSkippedFDAHelp NOTIFY skippedFDAHelpChanged)
    Q_PROPERTY(QDateTime numbersCheckedAt READ numbersCheckedAtValue NOTIFY numbersCheckedAtChanged)
    Q_PROPERTY(bool bootstrapped READ bootstrapped NOTIFY bootstrappedChanged)
    Q_PROPERTY(bool confirmingRun READ confirmingRun WRITE setConfirmingRun NOTIFY confirmingRunChanged)
    Q_PROPERTY(QString editingNoteID READ editingNoteIDText WRITE setEditingNoteIDText NOTIFY editingNoteIDChanged)
    Q_PROPERTY(Runner *runner READ runner CONSTANT)
    // Derived values.
    Q_PROPERTY(bool isAllContacts READ isAllContacts NOTIFY configChanged)
    Q_PROPERTY(int needsAttention READ needsAttention NOTIFY recipientsChanged)
    Q_PROPERTY(bool fdaHelpVisible READ fdaHelpVisible NOTIFY fdaHelpVisibleChanged)
    Q_PROPERTY(QString template READ templateText WRITE setTemplate NOTIFY templateChanged)
    Q_PROPERTY(bool isPersonalised READ isPersonalised NOTIFY templateChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)

public:
    // The seams the model reaches the outside world through; owned by the caller, outliving the model.
    struct Environment
    {
        Clock *clock = nullptr;
        RandomSource *random = nullptr;
        ScriptRunner *scripts = nullptr;
        AliasSource *aliases = nullptr;
        KeepAwake *keepAwake = nullptr;
        Workspace *workspace = nullptr;
    };

    enum class ClockField { quietStart, quietEnd };
    Q_ENUM(ClockField)

    AppModel(Environment env, std::unique_ptr<ContactStore> store, QObject *parent = nullptr);
    ~AppModel() override;

    // --- Fields -------------------------------------------------------------------------------------
    const AppConfig &config() const { return m_config; }
    // The one save path: writes the settings file when the new record differs from the old one.
    void setConfig(const AppConfig &config);

    const QList<GroupInfo> &groups() const { return m_groups; }
    void setGroups(const QList<GroupInfo> &groups);
    const QList<Recipient> &recipients() const { return m_recipients; }
    void setRecipients(const QList<Recipient> &recipients);
    const QSet<QString> &selection() const { return m_selection; }
    // Stores the new set in config.picks under the chosen list unless suppressPickSave is set.
    void setSelection(const QSet<QString> &selection);
    int selectionCount() const { return int(m_selection.size()); }
    Q_INVOKABLE bool isSelected(const QString &id) const { return m_selection.contains(id); }
    Q_INVOKABLE void setSelected(const QString &id, bool selected);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool selectedOnly() const { return m_selectedOnly; }
    void setSelectedOnly(bool on);
    qint64 allContactsCount() const { return m_allContactsCount; }
    void setAllContactsCount(qint64 n);
    bool suppressPickSave() const { return m_suppressPickSave; }
    void setSuppressPickSave(bool on) { m_suppressPickSave = on; }
    QString batchName() const { return m_batchName; }
    void setBatchName(const QString &name);
    const QList<NumberInfo> &numbers() const { return m_numbers; }
    void setNumbers(const QList<NumberInfo> &numbers);
    bool contactsAllowed() const { return m_contactsAllowed; }
    void setContactsAllowed(bool allowed);
    bool dbOK() const { return m_dbOK; }
    void setDbOK(bool ok);
    QString dbError() const { return m_dbError; }
    void setDbError(const QString &error);
    bool loading() const { return m_loading; }
    void setLoading(bool on);
    std::optional<QString> alert() const { return m_alert; }
    void setAlert(std::optional<QString> alert);
    QString alertText() const { return m_alert.value_or(QString()); }
    void setAlertText(const QString &text) { setAlert(text.isEmpty() ? std::nullopt : std::optional<QString>(text)); }
    bool hasAlert() const { return m_alert.has_value(); }
    QString testPhone() const { return m_testPhone; }
    void setTestPhone(const QString &phone);
    QString testResult() const { return m_testResult; }
    void setTestResult(const QString &result);
    bool testing() const { return m_testing; }
    void setTesting(bool on);
    bool skippedSenderSetup() const { return m_skippedSenderSetup; }
    void setSkippedSenderSetup(bool on);
    bool showingFDAHelp() const { return m_showingFDAHelp; }
    void setShowingFDAHelp(bool on);
    bool skippedFDAHelp() const { return m_skippedFDAHelp; }
    void setSkippedFDAHelp(bool on);
    std::optional<QDateTime> numbersCheckedAt() const { return m_numbersCheckedAt; }
    QDateTime numbersCheckedAtValue() const { return m_numbersCheckedAt.value_or(QDateTime()); }
    void setNumbersCheckedAt(std::optional<QDateTime> at);
    bool bootstrapped() const { return m_bootstrapped; }
    void setBootstrapped(bool on);
    bool confirmingRun() const { return m_confirmingRun; }
    void setConfirmingRun(bool on);
    std::optional<QString> editingNoteID() const { return m_editingNoteID; }
    void setEditingNoteID(std::optional<QString> id);
    QString editingNoteIDText() const { return m_editingNoteID.value_or(QString()); }
    void setEditingNoteIDText(const QString &id)
    {
        setEditingNoteID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    }
    QString loadedBatch() const { return m_loadedBatch; }
    Runner *runner() const { return m_runner.get(); }
    ContactsService &contacts() const { return *m_contacts; }
    const Environment &environment() const { return m_env; }

    // --- Derived values -----------------------------------------------------------------------------
    bool isAllContacts() const;
    std::optional<GroupInfo> selectedGroup() const;
    QList<Recipient> visibleRecipients() const;
    int needsAttention() const;
    bool fdaHelpVisible() const;
    QString templateText() const;
    bool isPersonalised() const;
    std::optional<Recipient> firstSelectedRecipient() const;

    // --- Operations ---------------------------------------------------------------------------------
    Q_INVOKABLE void bootstrap();
    QCoro::Task<> bootstrapTask();
    Q_INVOKABLE void refreshDB();
    Q_INVOKABLE void loadGroups();
    Q_INVOKABLE void selectList(const QString &id);
    Q_INVOKABLE QString defaultBatchName() const;
    Q_INVOKABLE void acceptTerms();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    QDateTime timeValue(ClockField field) const;
    void setTime(const QDateTime &time, ClockField field);
    Q_INVOKABLE void openFullDiskAccessSettings();
    Q_INVOKABLE void openContactsSettings();
    Q_INVOKABLE void openSettingsWindow();

    Q_INVOKABLE void loadRecipients();

    Q_INVOKABLE void setTemplate(const QString &text);
    Q_INVOKABLE void setNote(const QString &note, const QString &forID);
    void refreshTexts(const std::optional<QString> &only = std::nullopt);

    std::optional<QString> preflight() const;
    Q_INVOKABLE void requestSend();
    QCoro::Task<> requestSendTask();
    Q_INVOKABLE void confirmSend();
    void startRun();

    Q_INVOKABLE void testSend();
    QCoro::Task<> testSendTask();

    // --- QML-facing: the sheets and the settings window (bodies in AppModel_sheets.cpp) -------------------
    Q_PROPERTY(QVariantList numbers READ numbersList NOTIFY numbersChanged)
    QVariantList numbersList() const;
    // timeValue(for:) and setTime(_:for:) with the field named as in the settings file ("quietStart").
    Q_INVOKABLE QDateTime timeValueFor(const QString &field) const;
    Q_INVOKABLE void setTimeFor(const QDateTime &time, const QString &field);
    // Sets config.senderNumber and re-analyses the chosen list; nothing while a run is active.
    Q_INVOKABLE void chooseSenderNumber(const QString &number);
    Q_INVOKABLE void openMessagesApplication();
    Q_INVOKABLE void openAddress(const QString &address);
    Q_INVOKABLE void quitApplication();
    // ---------------------------------------------------------------------------------------------------

    // --- The address book folders added in Settings (bodies in AppModel_addressBook.cpp) ----------------
    // The common folders of syncing programs that exist here and are not added yet.
    Q_INVOKABLE QStringList suggestedAddressBookFolders() const;
    // Takes a path or a file URL; each reads the address book again. Nothing while a run is active.
    Q_INVOKABLE void addAddressBookFolder(const QString &folder);
    Q_INVOKABLE void removeAddressBookFolder(const QString &folder);

signals:
    void configChanged();
    void groupsChanged();
    void recipientsChanged();
    // Texts of existing rows changed without the set or order of people changing.
    void recipientTextsChanged();
    void selectionChanged();
    void searchTextChanged();
    void selectedOnlyChanged();
    void allContactsCountChanged();
    void batchNameChanged();
    void numbersChanged();
    void contactsAllowedChanged();
    void dbOKChanged();
    void dbErrorChanged();
    void loadingChanged();
    void alertChanged();
    void testPhoneChanged();
    void testResultChanged();
    void testingChanged();
    void skippedSenderSetupChanged();
    void showingFDAHelpChanged();
    void skippedFDAHelpChanged();
    void numbersCheckedAtChanged();
    void bootstrappedChanged();
    void confirmingRunChanged();
    void editingNoteIDChanged();
    void fdaHelpVisibleChanged();
    void templateChanged();

private:
    Environment m_env;
    AppConfig m_config;
    QList<GroupInfo> m_groups;
    QList<Recipient> m_recipients;
    QSet<QString> m_selection;
    QString m_searchText;
    bool m_selectedOnly = false;
    qint64 m_allContactsCount = 0;
    bool m_suppressPickSave = false;
    QString m_batchName;
    QList<NumberInfo> m_numbers;
    bool m_contactsAllowed = true;
    bool m_dbOK = true;
    QString m_dbError;
    bool m_loading = false;
    std::optional<QString> m_alert;
    QString m_testPhone;
    QString m_testResult;
    bool m_testing = false;
    bool m_skippedSenderSetup = false;
    bool m_showingFDAHelp = false;
    bool m_skippedFDAHelp = false;
    std::optional<QDateTime> m_numbersCheckedAt;
    bool m_bootstrapped = false;
    bool m_confirmingRun = false;
    std::optional<QString> m_editingNoteID;
    QString m_loadedBatch;
    std::unique_ptr<MessagesTransport> m_transport;
    std::unique_ptr<Runner> m_runner;
    std::unique_ptr<ContactsService> m_contacts;
};
