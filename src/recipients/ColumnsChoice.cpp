#include "ColumnsChoice.h"

ColumnsChoice::ColumnsChoice(QObject *parent)
    : QObject(parent)
{ }

void ColumnsChoice::show(const Shown &shown)
{
    m_shown = shown;
    m_open = true;
    emit changed();
}

void ColumnsChoice::choose(int phone, int firstNamePick, int namePick, int identityPick)
{
    if (!m_open)
        return;
    const QString listId = m_shown.listId;
    close();
    emit chosen(listId, phone, firstNamePick - 1, namePick - 1, identityPick - 1);
}

void ColumnsChoice::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit changed();
}
