#pragma once

#include "AnalysisCache.h"
#include "ColumnsChoice.h"
#include "Recipient.h"
#include "RecipientLoad.h"

#include <ListInfo.h>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <RunSource.h>
#include <Worker.h>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class Composer;
class ContactsService;
class ReplyTracker;
class Runner;
class Settings;

// The recipients pane's state: the lists, the people of the chosen list with what stands in the way of
// texting each, the checks and their storage per list, the search, and the note being edited. Reading a
// list (the address book and the conversations in the history) runs on a worker thread; its result is
// applied in one step, and a read that a newer one overtook is dropped.
class RecipientsController : public QObject, public RunSource
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool selectedOnly READ selectedOnly WRITE setSelectedOnly NOTIFY selectedOnlyChanged)
    Q_PROPERTY(bool repliesOnly READ repliesOnly WRITE setRepliesOnly NOTIFY repliesOnlyChanged)
    Q_PROPERTY(qint64 allContactsCount READ allContactsCount NOTIFY allContactsCountChanged)
    Q_PROPERTY(bool contactsAllowed READ contactsAllowed NOTIFY contactsAllowedChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString editingNoteID READ editingNoteIDText WRITE setEditingNoteIDText NOTIFY editingNoteIDChanged)
    Q_PROPERTY(bool isAllContacts READ isAllContacts NOTIFY listChanged)
    Q_PROPERTY(int needsAttention READ needsAttention NOTIFY recipientsChanged)
    Q_PROPERTY(int selectionCount READ selectionCountInt NOTIFY selectionChanged)
    Q_PROPERTY(QString listsProblem READ listsProblem NOTIFY listsProblemChanged)
    Q_PROPERTY(ColumnsChoice *columnsChoice READ columnsChoice CONSTANT)
    Q_PROPERTY(bool isSpreadsheet READ isSpreadsheet NOTIFY listChanged)
    // The compose pane's warnings about texts in braces that name no placeholder, for the confirm sheet.
    Q_PROPERTY(QString placeholderWarning READ placeholderWarning NOTIFY placeholderWarningChanged)

public:
    // The run name the already-sent marks are read under is the runner's plan's.
    RecipientsController(Settings &settings, ContactsService &contacts, Composer &composer, Runner &runner,
        Clock &clock, QObject *parent = nullptr);
    ~RecipientsController() override;

    Settings &settings() const { return m_settings; }
    Composer &composer() const { return m_composer; }

    const QList<ListInfo> &lists() const { return m_lists; }
    void setLists(const QList<ListInfo> &lists);
    // The spreadsheets the user added, in the order added, as the sidebar lists them under their heading.
    const QList<ListInfo> &spreadsheetLists() const { return m_spreadsheetLists; }
    void setSpreadsheetLists(const QList<ListInfo> &lists);
    const QList<Recipient> &recipients() const { return m_recipients; }
    void setRecipients(const QList<Recipient> &recipients);
    const QSet<QString> &selection() const { return m_selection; }
    // Stores the new set in config.picks under the chosen list unless suppressPickSave is set.
    void setSelection(const QSet<QString> &selection);
    qsizetype selectionCount() const override { return m_selection.size(); }
    int selectionCountInt() const { return int(m_selection.size()); }
    Q_INVOKABLE bool isSelected(const QString &id) const { return m_selection.contains(id); }
    Q_INVOKABLE void setSelected(const QString &id, bool selected);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool selectedOnly() const { return m_selectedOnly; }
    void setSelectedOnly(bool on);
    // Only the people of the run who replied to its texts; exclusive with selectedOnly.
    bool repliesOnly() const { return m_repliesOnly; }
    void setRepliesOnly(bool on);
    // Who replied and who asked not to be texted; set once by the application. May stay null.
    void setReplyTracker(ReplyTracker *replies);
    // Opens the "Allow again…" sheet for the person.
    Q_INVOKABLE void askToAllowAgain(const QString &id);
    qint64 allContactsCount() const { return m_allContactsCount; }
    void setAllContactsCount(qint64 n);
    bool suppressPickSave() const { return m_suppressPickSave; }
    void setSuppressPickSave(bool on) { m_suppressPickSave = on; }
    bool contactsAllowed() const { return m_contactsAllowed; }
    void setContactsAllowed(bool allowed);
    bool loading() const override { return m_loading; }
    std::optional<QString> editingNoteID() const { return m_editingNoteID; }
    void setEditingNoteID(std::optional<QString> id);
    QString editingNoteIDText() const { return m_editingNoteID.value_or(QString()); }
    void setEditingNoteIDText(const QString &id)
    {
        setEditingNoteID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    }
    // While the lists cannot be read and the chosen list is kept all the same: why, for the warning strip;
    // empty otherwise.
    QString listsProblem() const { return m_listsProblem; }
    // The already-sent marks are those of the plan's current run name.
    bool marksCurrent() const override { return m_marksCurrent; }
    QString runLogProblem() const override { return m_runLogProblem; }

    // Derived values.
    bool isAllContacts() const;
    bool isSpreadsheet() const;
    // The chosen list; while the lists cannot be read, the stored choice stands for itself (named as last
    // read, if ever), so that nothing takes it for a list that is gone.
    std::optional<ListInfo> selectedList() const;
    QList<Recipient> visibleRecipients() const;
    // Where the visible people stand in recipients(), in its order.
    QList<qsizetype> visibleIndices() const;
    int needsAttention() const;
    std::optional<Recipient> firstSelectedRecipient() const;
    // That the person replied, when, and the first line of the newest reply; empty when they did not.
    QString replyLineOf(const QString &phone) const;
    // The numbers whose text under the loaded run name Messages never confirmed.
    QSet<QString> unconfirmedPhones() const;
    // The stored checks of the chosen list left out because the loaded run name already sent them.
    int skippedAsSent() const;
    QList<Item> checkedItems() const override;
    // The proposed run name for the chosen list.
    Q_INVOKABLE QString proposedRunName() const;

    // Asks for the address book; sets contactsAllowed to the answer.
    QCoro::Task<bool> requestAccess();
    Q_INVOKABLE void loadLists();
    QCoro::Task<> loadListsTask();
    Q_INVOKABLE void selectList(const QString &id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Reads the chosen list again: its people, their conversations and the already-sent marks of the run
    // name, then restores the stored checks.
    Q_INVOKABLE void loadRecipients();
    QCoro::Task<> loadRecipientsTask();
    QCoro::Task<bool> readUnderRunName() override;
    QString listName() const override;
    // Sets config.senderNumber and analyses the chosen list again; nothing while a run is active.
    Q_INVOKABLE void chooseSenderNumber(const QString &number);
    // Adding or removing a folder of cards in Settings reads the address book again. Nothing changes during
    // a run.
    Q_INVOKABLE void addAddressBookFolder(const QString &folder);
    Q_INVOKABLE void removeAddressBookFolder(const QString &folder);
    // Sets config.phoneRegion (empty: none stored) and reads the chosen list again; nothing during a run.
    Q_INVOKABLE void choosePhoneRegion(const QString &region);
    // Renders the texts again: of everybody, or of the one person. A long list is rendered on the worker
    // (renderingTexts() meanwhile); recipientTextsChanged follows when the texts are in.
    void refreshTexts(const std::optional<QString> &only = std::nullopt);
    bool renderingTexts() const { return m_renderingTexts; }

    // Adds a spreadsheet file (a path or a file URL) as a list and chooses it; a file added already is
    // chosen. The file itself is only ever read. Nothing during a run.
    Q_INVOKABLE void addSpreadsheet(const QString &file);
    // Takes the spreadsheet list out of the sidebar; the file stays as it is. Nothing during a run.
    Q_INVOKABLE void removeSpreadsheet(const QString &listId);
    // Files dropped on the window: each added, the last chosen.
    Q_INVOKABLE void addDroppedFiles(const QList<QUrl> &files);
    QString placeholderWarning() const;
    // Opens the columns sheet of a spreadsheet list once its file is read.
    Q_INVOKABLE void openColumns(const QString &listId);
    // By value: the coroutine goes on after its caller's text is gone.
    QCoro::Task<> openColumnsTask(QString listId);
    ColumnsChoice *columnsChoice() { return &m_columnsChoice; }

signals:
    void listsChanged();
    void recipientsChanged();
    // Texts of existing rows changed without the set or order of people changing.
    void recipientTextsChanged();
    void selectionChanged();
    void searchTextChanged();
    void selectedOnlyChanged();
    void repliesOnlyChanged();
    void allContactsCountChanged();
    void contactsAllowedChanged();
    void loadingChanged();
    void editingNoteIDChanged();
    // The chosen list or what it is called may have changed (the settings or the lists changed).
    void listChanged();
    void alertRaised(const QString &message);
    void listsProblemChanged();
    // A verdict on a text of the loaded run name or a reply came in: the marks of who was sent and who
    // replied may read otherwise.
    void sentMarksChanged();
    void placeholderWarningChanged();

private:
    // True, and the plan asks whether to change, when a plan waits.
    bool planAsks();
    void setLoading(bool on);
    // Frees a large list of people on a worker thread rather than here.
    void letGo(QList<Recipient> people);
    void settingsChanged();
    void reloadAddressBook();
    void applyLists(const RecipientLoad::Lists &lists);
    void runnerStateChanged();
    void markSentByRun();
    void optOutsChanged();
    QCoro::Task<> renderTextsTask();
    // The person's text as the message and the notes are now, also while a render is on its way.
    QString currentText(const Recipient &r) const;
    void spreadsheetFilesChanged();
    void columnsChosen(const QString &listId, int phone, int firstName, int name, int identity);
    // Of the people whose usability the message decides, who can be texted changed: the checks follow.
    void usabilityChanged();

    Settings &m_settings;
    ContactsService &m_contacts;
    Composer &m_composer;
    Runner &m_runner;
    Clock &m_clock;

    QList<ListInfo> m_lists;
    QList<ListInfo> m_spreadsheetLists;
    // The spreadsheets the contacts service was last given.
    QList<AppConfig::Spreadsheet> m_spreadsheets;
    // A spreadsheet changed during a run: read again when it ends.
    bool m_spreadsheetsOutdated = false;
    ColumnsChoice m_columnsChoice;
    QList<Recipient> m_recipients;
    QSet<QString> m_selection;
    QString m_searchText;
    bool m_selectedOnly = false;
    bool m_repliesOnly = false;
    ReplyTracker *m_replies = nullptr;
    qint64 m_allContactsCount = 0;
    bool m_suppressPickSave = false;
    bool m_contactsAllowed = true;
    bool m_loading = false;
    std::optional<QString> m_editingNoteID;
    // False from a change of run name until a read under the new one is in.
    bool m_marksCurrent = false;
    // The sending number the shown notices are worded against.
    QString m_analysedSender;
    // Every render of the texts on the worker takes the next number; only the newest is applied.
    quint64 m_textsGeneration = 0;
    bool m_renderingTexts = false;
    QString m_runLogProblem;
    QString m_listsProblem;
    // The added folders the store was last given.
    QStringList m_addressBookFolders;
    // Every read of the people takes the next number; a result whose number is no longer the newest is
    // dropped. The lists have a counter of their own.
    quint64 m_loadGeneration = 0;
    quint64 m_listsGeneration = 0;
    // What the identifiers of an earlier version were last looked for in, and found nothing to move.
    struct IdentityLook
    {
        QHash<QString, QString> former;
        QMap<QString, QString> notes;
        QMap<QString, QString> templates;
        QMap<QString, QStringList> picks;
        std::optional<QString> selectedListId;
        bool operator==(const IdentityLook &) const = default;
    };
    std::optional<IdentityLook> m_nothingToMove;
    // The chosen list's stored checks, and the same as a set.
    std::pair<QStringList, QSet<QString>> m_storedChecks;
    // Read by the loads on the worker; before m_worker, so that it outlives them.
    AnalysisCache m_analysis;
    // Last, so it goes first: its destructor waits for reads still running.
    Worker m_worker;
};
