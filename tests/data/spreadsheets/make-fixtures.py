#!/usr/bin/python3
"""Makes the spreadsheet fixtures: small files shaped as the programs people export lists from write them.

    /usr/bin/python3 tests/data/spreadsheets/make-fixtures.py

Needs Debian's python3-openpyxl (for the .xlsx) and libreoffice-calc-nogui (soffice, for the .ods and the
CSV files LibreOffice writes). The made files are checked in, so the tests need neither; run this again
only to change them. The text exports are written byte by byte as each program writes them (encoding,
separator, quoting, line ends), since none of those programs runs here.
"""
import datetime
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def delimited(rows, sep, quote_all=False):
    """Rows as a spreadsheet quotes them: a field in quotes when it holds the separator, a quote or a line
    break (or always), quotes doubled."""
    lines = []
    for row in rows:
        fields = []
        for value in row:
            if quote_all or any(c in value for c in (sep, '"', "\n", "\r")):
                value = '"' + value.replace('"', '""') + '"'
            fields.append(value)
        lines.append(sep.join(fields))
    return lines


# Excel on Windows in a German locale, "CSV UTF-8 (durch Trennzeichen getrennt)": a byte-order mark,
# semicolons, decimal commas, CR LF; the phone column was a number, so the long one is shown (and
# written) in scientific notation and the national ones lost their leading 0; a column once used stays as
# empty fields, and rows once used stay as separators only.
excel_de = [
    ["Vorname", "Nachname", "Handy", "Betrag", "Abholzeit", "Notiz", ""],
    ["José", "Müller", "1701234567", "12,50", "17:30", 'Bringt "Kuchen" mit', ""],
    ["Zoë", "Ørsted", "4,47701E+11", "8,00", "18:00", "Allergie:\nNüsse", ""],
    ["", "", "", "", "", "", ""],
    ["Ben", "Weiß", "+49 171 7654321", "0,00", "", "", ""],
    ["", "", "", "", "", "", ""],
]
write("excel-windows-de.csv", b"\xef\xbb\xbf" + "\r\n".join(delimited(excel_de, ";")).encode() + b"\r\n")

# Excel on Windows, "CSV (Comma delimited)" in a US or UK locale: Windows-1252, no byte-order mark,
# commas, CR LF.
excel_ansi = [
    ["First Name", "Last Name", "Mobile Phone", "Amount", "Note"],
    ["Renée", "Faÿ", "7700900123", "€12.50", "café – “corner” table"],
    ["Björn", "Ångström", "4.47701E+11", "£8", "line one\r\nline two"],
    ["Chloé", "Dubois", "07700 900456", "", ""],
]
write("excel-ansi.csv", "\r\n".join(delimited(excel_ansi, ",")).encode("cp1252") + b"\r\n")

# Google Sheets, File → Download → CSV: UTF-8 without a byte-order mark, commas, CR LF, quotes only where
# needed; this sheet has a title row and a blank row above its header.
google = [
    ["Spring party guests", "", "", "", ""],
    ["", "", "", "", ""],
    ["Name", "Phone number", "Table", "Pickup time", "Note"],
    ["Ana María García", "+34 612 34 56 78", "4", "6:30 PM", "vegetarian, no nuts"],
    ["Łukasz Nowak", "+48 512 345 678", "4", "7:00 PM", 'says "hi"'],
    ["Siobhán O'Brien", "+353 85 123 4567", "12", "", "first line\nsecond line"],
]
write("google-sheets.csv", "\r\n".join(delimited(google, ",")).encode() + b"\r\n")

# Numbers on a Mac, Export To → CSV (Unicode UTF-8): no byte-order mark, commas, LF; the same header
# twice (two phone columns) and an empty last column.
numbers = [
    ["Name", "Phone", "Phone", "Team", ""],
    ["Émile Zola", "+33 6 12 34 56 78", "+33 1 23 45 67 89", "U12", ""],
    ["Jürgen Groß", "+49 170 1234567", "", "U14", ""],
]
write("numbers.csv", ("\n".join(delimited(numbers, ",")) + "\n").encode())

# Excel, Save As → Unicode Text: UTF-16 LE with a byte-order mark, tabs, CR LF, quotes where a field
# holds a tab, a quote or a line break.
unicode_text = [
    ["Nom", "Prénom", "Portable", "Remarque"],
    ["Lefèvre", "Hélène", "06 12 34 56 78", "arrive à 18h\t(en retard)"],
    ["Nguyễn", "Thị Hương", "07 98 76 54 32", "né le 1\u00a0mai"],
    ["Dupont", "François", "06 11 22 33 44", "«\u00a0bonjour\u00a0»\r\nà bientôt"],
]
write("excel-unicode-text.txt", b"\xff\xfe" + "\r\n".join(delimited(unicode_text, "\t")).encode("utf-16-le")
      + "\r\n".encode("utf-16-le"))

# A workbook as a program writes it with openpyxl: numbers held as numbers (a phone number too), dates
# in date styles, an empty cell left out.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Members"
ws.append(["Member No", "First name", "Last name", "Mobile", "Joined", "Fee", "Pickup time", "Note"])
ws.append([101, "Åsa", "Lindqvist", 447700900123, datetime.date(2026, 3, 14), 12.5, datetime.time(17, 30),
           "brings the\nkeys"])
ws.append([102, "Matteo", "Rossi", 7700900456, datetime.date(2025, 11, 2), 8, datetime.time(9, 5), None])
ws.append([103, "Noémie", "Lambert", "+33 6 12 34 56 78", datetime.date(2027, 1, 2), 0.1 + 0.2, None, 'say "hi"'])
ws.append([])
ws.append([104, "Kai", "Ng", "4.47701E+11", datetime.datetime(2026, 12, 24, 18, 45), 7.0, None, "row after a gap"])
ws["E2"].number_format = "dd.mm.yyyy"
ws["E3"].number_format = "d mmmm yyyy"
ws["E4"].number_format = "mm-dd-yy"
ws["E6"].number_format = "yyyy-mm-dd h:mm"
for cell in ("G2", "G3"):
    ws[cell].number_format = "h:mm AM/PM"
ws["J2"] = None
second = wb.create_sheet("Second sheet")
second.append(["not", "read"])
buffer = io.BytesIO()
wb.save(buffer)

# openpyxl writes every string inline; Excel writes them as shared strings, some as rich text (runs, with
# a phonetic guide in East Asian workbooks). The workbook gets Excel's form, one string kept inline as
# other programs write it.
SHARED = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"
source = zipfile.ZipFile(io.BytesIO(buffer.getvalue()))
sheet = source.read("xl/worksheets/sheet1.xml").decode()
strings = []


def shared(match):
    if match.group(1) == "C3":
        return match.group(0)
    text = match.group(2)
    if text not in strings:
        strings.append(text)
    return '<c r="%s" t="s"><v>%d</v></c>' % (match.group(1), strings.index(text))


sheet = re.sub(r'<c r="([A-Z]+[0-9]+)" t="inlineStr"><is><t>(.*?)</t></is></c>', shared, sheet, flags=re.S)
items = []
for text in strings:
    if text == "Lindqvist":
        items.append('<si><r><t>Lind</t></r><r><rPr><b/></rPr><t>qvist</t></r><rPh sb="0" eb="1"><t>リンド</t></rPh></si>')
    else:
        space = ' xml:space="preserve"' if text != text.strip() or "\n" in text else ""
        items.append("<si><t%s>%s</t></si>" % (space, text))
shared_xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.openxmlformats.org/'
              'spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>' % (len(items), len(items), "".join(items)))
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            data = sheet.encode()
        elif item.filename == "[Content_Types].xml":
            data = data.replace(b"</Types>", b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                b'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        elif item.filename == "xl/_rels/workbook.xml.rels":
            data = data.replace(b"</Relationships>", ('<Relationship Id="rIdShared" Type="%s" Target="sharedStrings.xml"/>'
                                                      "</Relationships>" % SHARED).encode())
        target.writestr(item, data)
    target.writestr("xl/sharedStrings.xml", shared_xml.encode())
write("openpyxl.xlsx", out.getvalue())

# LibreOffice Calc converts the workbook into an .ods and into CSV as it writes them: its default CSV
# (UTF-8, commas, LF) and a semicolon CSV as a European Excel writes one.
soffice = shutil.which("soffice")
if not soffice:
    sys.exit("make-fixtures.py: soffice not found (Debian: libreoffice-calc-nogui)")
with tempfile.TemporaryDirectory() as work:
    profile = "file://" + os.path.join(work, "profile")
    source = os.path.join(work, "members.xlsx")
    shutil.copy(os.path.join(HERE, "openpyxl.xlsx"), source)

    def convert(to, name, source=source):
        outdir = os.path.join(work, to.split(":")[0])
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", to,
                        "--outdir", outdir, source], check=True, stdout=subprocess.DEVNULL)
        made = os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + "." + to.split(":")[0])
        shutil.copy(made, os.path.join(HERE, name))
        return os.path.join(HERE, name)

    ods = convert("ods", "libreoffice.ods")
    # Separator, quote, UTF-8, from row 1, no column formats, default language, quoted fields not text,
    # special numbers detected, cells saved as shown.
    convert("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", "libreoffice.csv", source=ods)
    convert("csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true", "libreoffice-semicolon.csv", source=ods)

# Files that are no list: an empty first sheet, and a zip that is a text document, not a spreadsheet.
empty = openpyxl.Workbook()
empty.create_sheet("Filled").append(["Name", "Phone"])
empty.save(os.path.join(HERE, "empty-first-sheet.xlsx"))
with zipfile.ZipFile(os.path.join(HERE, "letter.docx"), "w", zipfile.ZIP_DEFLATED) as docx:
    docx.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                  'package/2006/content-types"/>')
    docx.writestr("word/document.xml", "<document/>")
