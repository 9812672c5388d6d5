#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// A lean pull reader of XML in UTF-8, for the one part of a workbook that can be large (a sheet of 100,000
// rows is some 40 MB of markup, which QXmlStreamReader takes seconds over). It reads what spreadsheet
// programs write: elements (names compared without their prefix), attributes, text with the predefined and
// numeric entities, CDATA; it skips the declaration, processing instructions, comments and a DOCTYPE. It
// checks no more of well-formedness than that every element it opened is closed by the end.
class XmlScanner
{
public:
    enum class Kind { NotStarted, Start, End, Text, EndOfDocument, Error };

    // `xml` must outlive the scanner and every view it hands out. UTF-16 with a byte-order mark is read
    // too, as UTF-8 made of it.
    explicit XmlScanner(QByteArrayView xml);

    Kind next();
    Kind kind() const { return m_kind; }
    bool isStart(QByteArrayView name) const { return m_kind == Kind::Start && m_name == name; }
    bool isEnd(QByteArrayView name) const { return m_kind == Kind::End && m_name == name; }
    bool atEnd() const { return m_kind == Kind::EndOfDocument || m_kind == Kind::Error; }
    // The current element's name without its prefix (Start and End).
    QByteArrayView name() const { return m_name; }
    // An attribute of the current start element by its name without prefix, its entities read.
    std::optional<QString> attribute(QByteArrayView name) const;
    // The same, as written: entities not read. For values that hold none (numbers, indexes, references).
    std::optional<QByteArrayView> rawAttribute(QByteArrayView name) const;
    // The current text with its entities read (Text).
    QString text() const;
    // The text inside the current start element, to its end, child elements' text included; the scanner
    // is left on that end.
    QString readElementText();
    // readElementText() as UTF-8, without a copy where the element holds one run of text without entities;
    // valid until the next call.
    QByteArrayView readElementBytes();
    // Moves past the end of the current start element.
    void skipElement();

private:
    QByteArray m_converted; // the UTF-8 of a UTF-16 document
    QByteArray m_scratch;
    const char *m_p;
    const char *m_end;
    Kind m_kind = Kind::NotStarted;
    QByteArrayView m_name;
    QByteArrayView m_attributes;
    QByteArrayView m_text;
    bool m_cdata = false;
    bool m_pendingEnd = false; // an empty element <x/> gives a Start, then an End
    int m_depth = 0;
};

// The text of raw XML character data: entities read, line ends as XML reads them (CR LF and CR as LF).
QString xmlText(QByteArrayView raw);
