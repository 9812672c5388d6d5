// A workbook's sheet and an OpenDocument sheet's content are read by the spreadsheets library's own XML
// scanner, over whatever markup the file holds. It never reads outside the document; a document it reads
// to the end opened as many elements as it closed; and reading an element's text in one call gives what
// its tokens give one by one.
#include "FuzzCheck.h"

#include <QByteArray>
#include <QString>
#include <XmlScanner.h>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Token by token, with every attribute asked for.
    XmlScanner tokens(bytes);
    qint64 starts = 0;
    qint64 ends = 0;
    QString firstText;
    bool inFirst = false;
    bool firstDone = false;
    int firstDepth = 0;
    while (!tokens.atEnd()) {
        switch (tokens.next()) {
        case XmlScanner::Kind::Start:
            ++starts;
            for (const char *name : { "r", "t", "s", "value", "c" }) {
                const std::optional<QString> value = tokens.attribute(name);
                const std::optional<QByteArrayView> raw = tokens.rawAttribute(name);
                FUZZ_CHECK(value.has_value() == raw.has_value());
            }
            if (inFirst)
                ++firstDepth;
            else if (!firstDone) {
                inFirst = true;
                firstDepth = 1;
            }
            break;
        case XmlScanner::Kind::End:
            ++ends;
            if (inFirst && --firstDepth == 0) {
                inFirst = false;
                firstDone = true;
            }
            break;
        case XmlScanner::Kind::Text:
            if (inFirst)
                firstText += tokens.text();
            break;
        default:
            break;
        }
    }
    if (tokens.kind() == XmlScanner::Kind::EndOfDocument)
        FUZZ_CHECK(starts == ends);

    // The first element's text in one call: the same as its tokens', when the document holds all of it.
    XmlScanner whole(bytes);
    while (!whole.atEnd() && whole.next() != XmlScanner::Kind::Start) { }
    if (whole.kind() == XmlScanner::Kind::Start) {
        XmlScanner copy(bytes);
        while (!copy.atEnd() && copy.next() != XmlScanner::Kind::Start) { }
        const QString text = copy.readElementText();
        const QByteArrayView utf8 = whole.readElementBytes();
        if (firstDone) {
            FUZZ_CHECK(text == firstText);
            FUZZ_CHECK(QString::fromUtf8(utf8) == text);
        }
    }
    return 0;
}
