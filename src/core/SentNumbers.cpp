#include "SentNumbers.h"

namespace {

quint64 packed(QStringView text)
{
    const qsizetype n = text.size();
    if (n < 2 || n > 16)
        return 0;
    char bytes[16] = {};
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return 0;
        bytes[i] = char(c);
    }
    return SentNumbers::keyOf(bytes, n, sizeof bytes);
}

QString unpacked(quint64 key)
{
    const int n = int(key >> SentNumbers::kCountShift) + 1;
    char bytes[16];
    bytes[0] = '+';
    for (int i = 1; i < n; ++i)
        bytes[i] = char('0' + ((key >> (4 * (i - 1))) & 0xF));
    return QString::fromLatin1(bytes, n);
}

} // namespace

void SentNumbers::insert(QByteArrayView utf8)
{
    // Not through a Ready: an empty field may come as a view of nothing, and is still the empty number.
    if (const quint64 key = keyOf(utf8.data(), utf8.size(), utf8.size()))
        insertPacked(key);
    else
        m_other.insert(QString::fromUtf8(utf8));
}

void SentNumbers::insertText(QByteArrayView utf8)
{
    if (utf8.data())
        m_other.insert(QString::fromUtf8(utf8));
}

void SentNumbers::insert(const QString &phone)
{
    if (const quint64 key = packed(phone))
        insertPacked(key);
    else
        m_other.insert(phone);
}

void SentNumbers::reserve(qsizetype numbers)
{
    size_t capacity = m_slots.size();
    while (capacity < size_t(numbers) * 2)
        capacity *= 2;
    if (capacity == m_slots.size())
        return;
    std::vector<quint64> old(capacity);
    old.swap(m_slots);
    rehash(old);
}

bool SentNumbers::contains(QStringView phone) const
{
    const quint64 key = packed(phone);
    if (!key)
        return m_other.contains(phone.toString());
    const size_t mask = m_slots.size() - 1;
    for (size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
        if (m_slots[i] == key)
            return true;
        if (m_slots[i] == 0)
            return false;
    }
}

void SentNumbers::grow()
{
    std::vector<quint64> old(m_slots.size() * 2);
    old.swap(m_slots);
    rehash(old);
}

void SentNumbers::rehash(const std::vector<quint64> &old)
{
    const size_t mask = m_slots.size() - 1;
    for (const quint64 key : old) {
        if (key == 0)
            continue;
        size_t i = slotOf(key, mask);
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = key;
    }
}

QSet<QString> SentNumbers::toSet() const
{
    QSet<QString> out = m_other;
    out.reserve(size());
    for (const quint64 key : m_slots) {
        if (key != 0)
            out.insert(unpacked(key));
    }
    return out;
}

bool SentNumbers::operator==(const QSet<QString> &texts) const
{
    if (texts.size() != size())
        return false;
    for (const QString &t : texts) {
        if (!contains(t))
            return false;
    }
    return true;
}
