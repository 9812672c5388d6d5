#include "ListsModel.h"

#include "RecipientsController.h"

#include <Settings.h>

ListsModel::ListsModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void ListsModel::setController(RecipientsController *model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &RecipientsController::listChanged, this, &ListsModel::sync);
        connect(m_model, &QObject::destroyed, this, [this] { setController(nullptr); });
    }
    emit controllerChanged();
    sync();
}

void ListsModel::sync()
{
    QList<ListInfo> rows;
    if (m_model) {
        rows.append(ListInfo { kAllContactsID, kAllContactsName, m_model->allContactsCount() });
        rows.append(m_model->lists());
        rows.append(m_model->spreadsheetLists());
    }
    bool sameIds = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].id == m_rows[i].id;
    if (!sameIds) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        emit countChanged();
    } else {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!(rows[i] == m_rows[i])) {
                m_rows[i] = rows[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
    }

    int selected = -1;
    QString title = QStringLiteral("Parlane");
    if (m_model) {
        const auto chosen = m_model->settings().config().selectedListId;
        for (qsizetype i = 0; chosen && i < m_rows.size(); ++i) {
            if (m_rows[i].id == *chosen) {
                selected = int(i);
                break;
            }
        }
        if (const auto g = m_model->selectedList())
            title = g->name;
    }
    if (selected != m_selectedRow || title != m_title) {
        m_selectedRow = selected;
        m_title = title;
        emit selectedChanged();
    }
}

QString ListsModel::listIdAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].id : QString();
}

int ListsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ListsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ListInfo &g = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return g.name;
    case ListIdRole:
        return g.id;
    case CountRole:
        // Written as a plain integer: no grouping separators.
        return QString::number(g.count);
    case IconRole:
        if (g.spreadsheet)
            return QStringLiteral("tablecells");
        return g.id == kAllContactsID ? QStringLiteral("person.2") : QStringLiteral("person.3");
    case SectionRole:
        return g.spreadsheet ? QStringLiteral("Spreadsheets") : QString();
    case SpreadsheetRole:
        return g.spreadsheet;
    case CaptionRole:
        return !g.problem.isEmpty() ? g.problem : g.note;
    case ProblemRole:
        return !g.problem.isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> ListsModel::roleNames() const
{
    return { { ListIdRole, "listId" }, { NameRole, "name" }, { CountRole, "listCount" }, { IconRole, "symbol" },
        { SectionRole, "section" }, { SpreadsheetRole, "spreadsheet" }, { CaptionRole, "caption" },
        { ProblemRole, "problem" } };
}
