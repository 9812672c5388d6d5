// Template splitting and rendering take the user's message, names from Contacts and personal notes. The
// input is cut at 0x01 bytes into template, number, first name and note.
#include "FuzzCheck.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <Templates.h>
#include <cstdint>

namespace {

bool isSeparatorLine(QString line)
{
    while (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t')))
        line.remove(0, 1);
    while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\t')))
        line.chop(1);
    return line == QLatin1String("---");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\x01');
    auto part = [&](int i) { return i < parts.size() ? QString::fromUtf8(parts.at(i)) : QString(); };
    const QString tmpl = part(0);
    const QString phone = part(1);
    const QString firstName = part(2);
    const QString note = part(3);

    const QStringList vs = versions(tmpl);
    for (const QString &v : vs) {
        FUZZ_CHECK(!v.isEmpty());
        FUZZ_CHECK(v == v.trimmed());
        // Trimming may turn an edge line such as "---\r" into "---"; a line inside a version never is one.
        const QStringList lines = v.split(QLatin1Char('\n'));
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            FUZZ_CHECK(!isSeparatorLine(lines.at(i)));
    }

    for (int count : { 1, 2, 3, 7, 1000 }) {
        const int index = versionIndex(phone, count);
        FUZZ_CHECK(index >= 0 && index < count);
    }

    const QString text = renderText(vs, phone, firstName, note);
    FUZZ_CHECK(text == text.trimmed());
    if (vs.isEmpty())
        FUZZ_CHECK(text.isEmpty());
    templateIsPersonalised(tmpl);
    return 0;
}
