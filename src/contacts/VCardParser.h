#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// Reads the cards of one vCard file (2.1, 3.0 or 4.0) as real exporters write them. Whatever cannot be read
// is passed over and the rest is kept: junk lines, cut-off files, cards without END, huge lines. Only the
// properties the address book uses are decoded; photos and the like are stepped over without decoding.
class VCardParser
{
public:
    struct Property
    {
        QByteArray group; // lower-cased; "item1" of "item1.TEL", empty when ungrouped
        QByteArray name; // upper-cased
        QStringList types; // TYPE values and bare 2.1 parameters, as written
        QString value; // decoded text with its escapes still in place
    };

    struct Card
    {
        QByteArray version; // "2.1", "3.0", "4.0", or empty when the card does not say
        QList<Property> properties;
        qsizetype line = 0; // where its BEGIN is, counting from 1
    };

    // Something of a file that was passed over, or read only in part. The same reason is told once, with
    // the line where it first happened and how often.
    struct Skipped
    {
        qsizetype line = 0;
        QString reason;
        qsizetype count = 1;
    };

    // `skipped`, when given, learns what was passed over. Photos and the other properties the address book
    // does not use are not among it: stepping over them loses nothing.
    static QList<Card> parse(QByteArrayView bytes, QList<Skipped> *skipped = nullptr);
    // Reads the device in chunks, so a large export never sits in memory whole.
    static QList<Card> parse(QIODevice &device, QList<Skipped> *skipped = nullptr);

    // Splits on separators that are not escaped, then unescapes each part. Structured values (N, ORG) and
    // lists (CATEGORIES) are read this way.
    static QStringList split(const QString &value, QChar separator);
    static QString unescape(const QString &text);

    // A value longer than this is taken for junk and its property dropped; the card goes on.
    static constexpr qsizetype maxValueBytes = qsizetype(4) << 20;
    // Properties kept per card; the rest of a runaway card is dropped.
    static constexpr qsizetype maxProperties = 10000;
    static constexpr qsizetype chunkBytes = qsizetype(1) << 20;
};
