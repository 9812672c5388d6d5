#pragma once

#include "Recipient.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <span>

class RecipientsController;
Q_MOC_INCLUDE("RecipientsController.h")

// The people the recipients pane shows: the model's visibleRecipients, the usable ones first and then those
// who can't be texted, each row carrying what its screen draws. Whenever the model changes, the rows are
// compared with what is shown: a change of the set or order of people resets the list, anything else (a
// re-rendered text, a check, a note) updates only the rows it touched, so typing never rebuilds the list.
class RecipientListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(RecipientsController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int cantTextCount READ cantTextCount NOTIFY countChanged)
    // Everyone in the chosen list, shown or not.
    Q_PROPERTY(int peopleCount READ peopleCount NOTIFY countChanged)

public:
    enum Role {
        RecipientIdRole = Qt::UserRole + 1,
        NameRole,
        DisplayNameRole,
        CompanyRole,
        AlreadySentRole,
        UsableRole,
        IssueRole,
        IssueIsNoticeRole,
        TextRole,
        CheckedRole,
        NoteRole,
        NoteOpenRole,
        OffersNoteRole,
        PhoneRole,
        PhoneLabelRole,
        HasThreadRole,
        ThreadTextRole,
        ThreadMatchesRole,
        SectionRole,
        OptedOutRole,
        SentUnconfirmedRole,
        ReplyLineRole,
        FirstNameRole,
    };
    Q_ENUM(Role)

    explicit RecipientListModel(QObject *parent = nullptr);
    ~RecipientListModel() override;

    RecipientsController *controller() const { return m_model; }
    void setController(RecipientsController *controller);
    int count() const { return int(m_rows.size()); }
    int cantTextCount() const { return m_cantText; }
    int peopleCount() const { return m_people; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // How many rows the last change updated in place, and whether it reset the list (for tests).
    Q_INVOKABLE int lastUpdatedRows() const { return m_lastUpdated; }
    Q_INVOKABLE int resets() const { return m_resets; }

signals:
    void controllerChanged();
    void countChanged();

private:
    struct Row
    {
        QString id;
        QString name;
        QString displayName;
        QString company;
        bool alreadySent = false;
        bool sentUnconfirmed = false;
        QString replyLine;
        QString firstName;
        bool usable = true;
        QString issue;
        bool issueIsNotice = false;
        QString text;
        bool checked = false;
        QString note;
        bool noteOpen = false;
        bool offersNote = false;
        QString phone;
        QString phoneLabel;
        bool hasThread = false;
        QString threadText;
        bool threadMatches = true;
        bool optedOut = false;

        bool operator==(const Row &) const = default;
    };

    using Order = std::span<const qsizetype>;
    // The visible people as the rows show them (the usable first), as places in the model's recipients.
    QList<qsizetype> shownOrder() const;
    QList<Row> buildRows(Order order) const;
    void sync();
    void showNextSlice();
    void configChanged();
    void textsChanged();
    void checksChanged();
    // Runs update(row, at) over the rows; each run of rows it changed (it answers true) is told to the view at once.
    template<typename Update> void updateRows(Update update);

    QPointer<RecipientsController> m_model;
    QList<Row> m_rows;
    int m_cantText = 0;
    int m_people = 0;
    // What the shown texts were rendered from. A change of either arrives as a settings change just before
    // the model re-renders the texts; the rows are then brought up to date once, with the new texts.
    QString m_template;
    QMap<QString, QString> m_notes;
    bool m_syncPending = false;
    // What else the rows were built from, and where each row's person sits in the model's recipients: while
    // these hold, a change of the texts alone (a keystroke in the editor) is applied to the texts in place.
    QString m_sender;
    bool m_personalised = false;
    bool m_takesNote = false;
    QList<qsizetype> m_sources;
    bool m_sourcesKnown = false;
    // After a change of people the rows are shown a slice at a time: those not shown yet, as places in
    // m_laterPeople (the model's recipients when they were placed).
    QList<qsizetype> m_later;
    QList<Recipient> m_laterPeople;
    QTimer m_slices;
    int m_lastUpdated = 0;
    int m_resets = 0;
};
