/*
 * Brings run names to one comparable spelling, finds a file despite differences in letter case,
 * and builds a default dated name; no state is kept, and only the file lookup touches the disk.
 */
#include "RunName.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

QString RunName::canonical(const QString &runName)
{
    const QString composed = runName.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    for (const char32_t scalar : composed.toUcs4()) {
        // Category Cf: U+200B–U+200F, U+202A–U+202E, U+2060–U+2064, U+2066–U+206F, U+FEFF, U+00AD and the rest.
        if (QChar::category(scalar) == QChar::Other_Format)
            continue;
        out.append(QString::fromUcs4(&scalar, 1));
    }
    // Removing a format character can bring a base and a mark together that compose.
    return out.normalized(QString::NormalizationForm_C);
}

QString RunName::fileIn(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    const QString exact = dir.filePath(fileName);
    // exists() follows links and says false for a dangling one, so the second test makes such a
    // link count as present.
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink())
        return exact;
    const QString folded = fileName.toCaseFolded();
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (name.toCaseFolded() == folded)
            return dir.filePath(name);
    }
    return exact;
}

QString RunName::proposed(const QString &listName, const QDateTime &now)
{
    // Local time decides the day: 23:30 UTC on 1 May gives 2 May at UTC+2.
    return listName + QLatin1Char(' ') + QLocale().toString(now.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}
