#include "GroupListModel.h"

#include "RecipientsController.h"

#include <Settings.h>

GroupListModel::GroupListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void GroupListModel::setController(RecipientsController *model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        connect(m_model, &RecipientsController::listChanged, this, &GroupListModel::sync);
        connect(m_model, &QObject::destroyed, this, [this] { setController(nullptr); });
    }
    emit controllerChanged();
    sync();
}

void GroupListModel::sync()
{
    QList<GroupInfo> rows;
    if (m_model) {
        rows.append(GroupInfo { kAllContactsID, kAllContactsName, m_model->allContactsCount() });
        rows.append(m_model->groups());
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
        const auto chosen = m_model->settings().config().selectedGroupID;
        for (qsizetype i = 0; chosen && i < m_rows.size(); ++i) {
            if (m_rows[i].id == *chosen) {
                selected = int(i);
                break;
            }
        }
        if (const auto g = m_model->selectedGroup())
            title = g->name;
    }
    if (selected != m_selectedRow || title != m_title) {
        m_selectedRow = selected;
        m_title = title;
        emit selectedChanged();
    }
}

QString GroupListModel::groupIdAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].id : QString();
}

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GroupInfo &g = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return g.name;
    case GroupIdRole:
        return g.id;
    case CountRole:
        // Written as a plain integer: no grouping separators.
        return QString::number(g.count);
    case IconRole:
        return g.id == kAllContactsID ? QStringLiteral("person.2") : QStringLiteral("person.3");
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupListModel::roleNames() const
{
    return { { GroupIdRole, "groupId" }, { NameRole, "name" }, { CountRole, "listCount" }, { IconRole, "symbol" } };
}
