#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <vector>

struct LogEntry;

// The numbers a run name has already texted, as the question "was this one sent?" needs them. Nearly every
// number a log holds is E.164 ('+' and up to fifteen digits), which fits one 64-bit word: those are kept
// packed in a flat table, with no text made for them. Anything else in the phone field (a number typed
// another way, a damaged field) is kept as its text, so every answer is the one a set of the texts gives.
class SentNumbers
{
public:
    // The numbers of the entries that count as sent.
    static SentNumbers of(const QList<LogEntry> &entries);
    // The field's UTF-8 bytes as they lie in the log; bytes that are not UTF-8 read as the text reader
    // reads them (replaced).
    void insert(QByteArrayView utf8);
    // A number made ready to go in: packed, and the memory of its place in the table asked for. A reader of
    // many rows inserts each row's number while it reads the next, so that it seldom waits for that memory.
    struct Ready
    {
        quint64 key = 0;
        QByteArrayView utf8; // when it does not pack
    };
    Ready prepare(QByteArrayView utf8) const;
    void insert(const Ready &number);
    void insert(const QString &phone);
    // Room for this many numbers without growing.
    void reserve(qsizetype numbers);
    bool contains(QStringView phone) const;
    qsizetype size() const { return qsizetype(m_used) + m_other.size(); }
    bool isEmpty() const { return size() == 0; }
    QSet<QString> toSet() const;
    // Whether it holds exactly these numbers.
    bool operator==(const QSet<QString> &texts) const;

private:
    void insertPacked(quint64 key);
    void grow();
    void rehash(const std::vector<quint64> &old);

    // 0 marks an empty slot; a packed number is never 0 (its length is part of it).
    std::vector<quint64> m_slots = std::vector<quint64>(64);
    size_t m_used = 0;
    QSet<QString> m_other;
};
