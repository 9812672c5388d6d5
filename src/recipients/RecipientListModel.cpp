#include "RecipientListModel.h"

#include "RecipientsController.h"

#include <Composer.h>
#include <Phone.h>
#include <Settings.h>
#include <Templates.h>
#include <algorithm>

namespace {

// Rows shown in one go after a change of people: a screenful and more, made well within a frame.
constexpr qsizetype kSliceRows = 1000;

} // namespace

RecipientListModel::RecipientListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &RecipientListModel::showNextSlice);
}

RecipientListModel::~RecipientListModel() = default;

void RecipientListModel::setController(RecipientsController *model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &RecipientsController::selectionChanged, this, &RecipientListModel::checksChanged);
        for (auto sig : { &RecipientsController::recipientsChanged, &RecipientsController::searchTextChanged,
                 &RecipientsController::selectedOnlyChanged, &RecipientsController::repliesOnlyChanged,
                 &RecipientsController::editingNoteIDChanged, &RecipientsController::sentMarksChanged })
            connect(m_model, sig, this, &RecipientListModel::sync);
        connect(m_model, &RecipientsController::recipientTextsChanged, this, &RecipientListModel::textsChanged);
        connect(&m_model->settings(), &Settings::configChanged, this, &RecipientListModel::configChanged);
        connect(m_model, &QObject::destroyed, this, [this] { setController(nullptr); });
    }
    emit controllerChanged();
    sync();
}

QList<qsizetype> RecipientListModel::shownOrder() const
{
    if (!m_model)
        return {};
    const QList<Recipient> &people = m_model->recipients();
    QList<qsizetype> order = m_model->visibleIndices();
    // The usable first, each part in the list's order.
    std::stable_partition(order.begin(), order.end(), [&](qsizetype i) { return people.at(i).usable; });
    return order;
}

QList<RecipientListModel::Row> RecipientListModel::buildRows(Order order) const
{
    QList<Row> rows;
    if (!m_model)
        return rows;
    const AppConfig &config = m_model->settings().config();
    const bool personalised = m_model->composer().isPersonalised();
    const bool templateTakesNote = m_model->composer().templateText().contains(kCustomNotePlaceholder);
    const QString editing = m_model->editingNoteIDText();
    const QString sender = config.senderNumber;
    const QSet<QString> unconfirmed = m_model->unconfirmedPhones();
    const QList<Recipient> &people = m_model->recipients();

    rows.reserve(order.size());
    for (const qsizetype at : order) {
        const Recipient &r = people.at(at);
        Row row;
        row.id = r.id;
        row.name = r.name;
        row.firstName = r.firstName;
        row.displayName = r.name == QLatin1String("(no name)") && !r.company.isEmpty() ? r.company : r.name;
        row.company = !r.company.isEmpty() && r.company != row.displayName ? r.company : QString();
        row.alreadySent = r.alreadySent;
        row.sentUnconfirmed = r.alreadySent && unconfirmed.contains(r.phone);
        row.replyLine = m_model->replyLineOf(r.phone);
        row.usable = r.usable;
        row.optedOut = r.optedOut;
        row.issue = r.issueText();
        row.issueIsNotice = row.issue.startsWith(QLatin1String("New thread"));
        row.text = personalised ? r.text : QString();
        row.checked = m_model->isSelected(r.id);
        if (r.usable) {
            row.note = config.notes.value(r.id);
            row.noteOpen = editing == r.id || !row.note.isEmpty();
            // A note can no longer reach someone this run name already sent.
            row.offersNote = !row.noteOpen && templateTakesNote && !r.alreadySent;
        }
        row.phone = r.phone.isEmpty() ? QString() : displayPhone(r.phone);
        row.phoneLabel
            = r.phoneLabel.compare(QLatin1String("mobile"), Qt::CaseInsensitive) == 0 ? QString() : r.phoneLabel;
        if (r.thread) {
            row.hasThread = true;
            row.threadText = r.thread->service + QLatin1Char(' ') + displayPhone(r.thread->line);
            row.threadMatches
                = sender.isEmpty() || !r.thread->line.startsWith(QLatin1Char('+')) || sameLine(r.thread->line, sender);
        }
        rows.append(std::move(row));
    }
    return rows;
}

void RecipientListModel::configChanged()
{
    if (m_model
        && (m_model->composer().templateText() != m_template || m_model->settings().config().notes != m_notes)) {
        // The re-rendered texts follow at once (recipientTextsChanged); should none of them change, the
        // queued call still brings the rows up to date. Texts rendered on the worker bring the rows up to
        // date when they come.
        if (!m_syncPending) {
            m_syncPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_syncPending && !(m_model && m_model->renderingTexts()))
                        sync();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    sync();
}

void RecipientListModel::textsChanged()
{
    const QString tmpl = m_model ? m_model->composer().templateText() : QString();
    if (!m_model || m_model->composer().isPersonalised() != m_personalised
        || tmpl.contains(kCustomNotePlaceholder) != m_takesNote || m_model->settings().config().notes != m_notes
        || m_model->settings().config().senderNumber != m_sender) {
        sync();
        return;
    }
    const QList<Recipient> &people = m_model->recipients();
    if (!m_sourcesKnown) {
        QHash<QString, qsizetype> at;
        at.reserve(people.size());
        for (qsizetype i = 0; i < people.size(); ++i)
            at.insert(people[i].id, i);
        m_sources.resize(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_sources[i] = at.value(m_rows[i].id, -1);
        m_sourcesKnown = true;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const qsizetype from = m_sources[i];
        if (from < 0 || from >= people.size() || people[from].id != m_rows[i].id) {
            sync();
            return;
        }
    }
    m_syncPending = false;
    m_template = tmpl;
    m_lastUpdated = 0;
    updateRows([&](Row &row, qsizetype at) {
        const QString text = m_personalised ? people[m_sources[at]].text : QString();
        if (text == row.text)
            return false;
        row.text = text;
        return true;
    });
}

void RecipientListModel::checksChanged()
{
    // With only the checked shown, a check changes who is shown; a pending update brings everything.
    if (!m_model || m_model->selectedOnly() || m_syncPending) {
        sync();
        return;
    }
    // Otherwise a check changes its row's box alone: a list read, which checks thousands, is not built twice.
    m_lastUpdated = 0;
    updateRows([&](Row &row, qsizetype) {
        const bool checked = m_model->isSelected(row.id);
        if (checked == row.checked)
            return false;
        row.checked = checked;
        return true;
    });
}

template<typename Update> void RecipientListModel::updateRows(Update update)
{
    // Neighbouring changed rows go out as one range, as sync() sends them.
    qsizetype i = 0;
    while (i < m_rows.size()) {
        qsizetype j = i;
        while (j < m_rows.size() && update(m_rows[j], j))
            ++j;
        if (j > i) {
            m_lastUpdated += int(j - i);
            emit dataChanged(index(int(i)), index(int(j - 1)));
            i = j;
        } else {
            ++i;
        }
    }
}

void RecipientListModel::sync()
{
    m_syncPending = false;
    m_template = m_model ? m_model->composer().templateText() : QString();
    m_notes = m_model ? m_model->settings().config().notes : QMap<QString, QString>();
    m_sender = m_model ? m_model->settings().config().senderNumber : QString();
    m_personalised = m_model && m_model->composer().isPersonalised();
    m_takesNote = m_template.contains(kCustomNotePlaceholder);
    m_sourcesKnown = false;

    const QList<qsizetype> order = shownOrder();
    const QList<Recipient> people = m_model ? m_model->recipients() : QList<Recipient>();
    int cantText = 0;
    for (const qsizetype at : order)
        cantText += people.at(at).usable ? 0 : 1;

    const int oldCount = count();
    const int oldCantText = m_cantText;
    const int oldPeople = m_people;
    m_people = int(people.size());
    // The same people in the same order, those shown and those still to come, keep their rows.
    const qsizetype shown = m_rows.size();
    bool sameSet = order.size() == shown + m_later.size();
    for (qsizetype i = 0; sameSet && i < order.size(); ++i) {
        const Recipient &r = people.at(order.at(i));
        if (i < shown) {
            sameSet = r.id == m_rows[i].id && r.usable == m_rows[i].usable;
        } else {
            const Recipient &was = m_laterPeople.at(m_later.at(i - shown));
            sameSet = r.id == was.id && r.usable == was.usable;
        }
    }

    m_lastUpdated = 0;
    if (!sameSet) {
        // Other people: the first rows at once, the rest a slice at a time, so a long list never holds the
        // window for longer than a slice takes.
        const qsizetype now = std::min(order.size(), kSliceRows);
        QList<Row> rows = buildRows(Order(order.constData(), size_t(now)));
        beginResetModel();
        m_rows = std::move(rows);
        m_cantText = cantText;
        endResetModel();
        ++m_resets;
        m_later = order.mid(now);
        m_laterPeople = people;
        if (m_later.isEmpty()) {
            m_laterPeople.clear();
            m_slices.stop();
        } else {
            m_slices.start();
        }
    } else {
        // The rows still to come are made from the people as they are when their slice comes.
        m_later = order.mid(shown);
        m_laterPeople = m_later.isEmpty() ? QList<Recipient>() : people;
        const QList<Row> rows = buildRows(Order(order.constData(), size_t(shown)));
        // Neighbouring changed rows go out as one range.
        qsizetype i = 0;
        while (i < rows.size()) {
            if (rows[i] == m_rows[i]) {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < rows.size() && !(rows[j] == m_rows[j])) {
                m_rows[j] = rows[j];
                ++j;
            }
            m_lastUpdated += int(j - i);
            emit dataChanged(index(int(i)), index(int(j - 1)));
            i = j;
        }
        m_cantText = cantText;
    }
    if (oldCount != count() || oldCantText != m_cantText || oldPeople != m_people)
        emit countChanged();
}

void RecipientListModel::showNextSlice()
{
    if (m_later.isEmpty() || !m_model)
        return;
    const qsizetype n = std::min(m_later.size(), kSliceRows);
    QList<Row> rows = buildRows(Order(m_later.constData(), size_t(n)));
    m_later.remove(0, n);
    if (m_later.isEmpty())
        m_laterPeople.clear();
    beginInsertRows(QModelIndex(), count(), count() + int(n) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
    m_sourcesKnown = false;
    if (!m_later.isEmpty())
        m_slices.start();
    emit countChanged();
}

int RecipientListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RecipientListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return r.displayName;
    case RecipientIdRole:
        return r.id;
    case NameRole:
        return r.name;
    case CompanyRole:
        return r.company;
    case AlreadySentRole:
        return r.alreadySent;
    case OptedOutRole:
        return r.optedOut;
    case SentUnconfirmedRole:
        return r.sentUnconfirmed;
    case ReplyLineRole:
        return r.replyLine;
    case FirstNameRole:
        return r.firstName;
    case UsableRole:
        return r.usable;
    case IssueRole:
        return r.issue;
    case IssueIsNoticeRole:
        return r.issueIsNotice;
    case TextRole:
        return r.text;
    case CheckedRole:
        return r.checked;
    case NoteRole:
        return r.note;
    case NoteOpenRole:
        return r.noteOpen;
    case OffersNoteRole:
        return r.offersNote;
    case PhoneRole:
        return r.phone;
    case PhoneLabelRole:
        return r.phoneLabel;
    case HasThreadRole:
        return r.hasThread;
    case ThreadTextRole:
        return r.threadText;
    case ThreadMatchesRole:
        return r.threadMatches;
    case SectionRole:
        return r.usable ? QStringLiteral("usable") : QStringLiteral("cantText");
    default:
        return {};
    }
}

QHash<int, QByteArray> RecipientListModel::roleNames() const
{
    return {
        { RecipientIdRole, "recipientId" },
        { NameRole, "name" },
        { DisplayNameRole, "displayName" },
        { CompanyRole, "company" },
        { AlreadySentRole, "alreadySent" },
        { UsableRole, "usable" },
        { IssueRole, "issue" },
        { IssueIsNoticeRole, "issueIsNotice" },
        { OptedOutRole, "optedOut" },
        { SentUnconfirmedRole, "sentUnconfirmed" },
        { ReplyLineRole, "replyLine" },
        { FirstNameRole, "firstName" },
        { TextRole, "text" },
        { CheckedRole, "checked" },
        { NoteRole, "note" },
        { NoteOpenRole, "noteOpen" },
        { OffersNoteRole, "offersNote" },
        { PhoneRole, "phone" },
        { PhoneLabelRole, "phoneLabel" },
        { HasThreadRole, "hasThread" },
        { ThreadTextRole, "threadText" },
        { ThreadMatchesRole, "threadMatches" },
        { SectionRole, "section" },
    };
}
