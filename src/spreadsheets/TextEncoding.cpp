/*
 * Turns a delimited file's raw bytes into text, trying the surest evidence first: a byte-order
 * mark, then strict UTF-8, then Windows-1252, which gives every byte a meaning and so can't fail.
 * That is why it comes last, and it is the one outcome that returns a note.
 */
#include "TextEncoding.h"

#include <QStringDecoder>

namespace {

// Windows-1252 is Latin-1 except 0x80..0x9F, which hold typographic marks instead of control codes. The
// five bytes the code page leaves undefined are read as the control codes Latin-1 gives them.
constexpr char16_t kHigh[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // Where char is signed, a high byte is negative until cast. Byte 0x93 gives index 19, the
        // opening quote U+201C.
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte));
    }
    return text;
}

} // namespace

QString windows1252Note()
{
    return QStringLiteral("This file is not in UTF-8; it was read as Windows-1252 (Western European). If letters "
                          "look wrong, export it again as “CSV UTF-8”.");
}

DecodedText decodeSpreadsheetText(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        return { QString::fromUtf8(view.sliced(3)), {} };
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(view.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return { decoder.decode(view.sliced(2)), {} };
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // more input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return { std::move(text), {} };
    return { fromWindows1252(view), windows1252Note() };
}
