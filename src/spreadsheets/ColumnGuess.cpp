#include "ColumnGuess.h"

#include "CellText.h"
#include "Phone.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

QString firstWordOf(const QString &name)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    const QString trimmed = name.trimmed();
    const qsizetype at = trimmed.indexOf(space);
    return at < 0 ? trimmed : trimmed.first(at);
}

// A header as it is compared: lower case, without accents, with "_", "-", "." and "/" read as spaces and
// runs of spaces as one ("Numéro_de téléphone" → "numero de telephone").
QString headerKey(const QString &header)
{
    const QString decomposed = header.normalized(QString::NormalizationForm_D).toLower();
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/')
            || c == QLatin1Char(':') || c == QLatin1Char('*'))
            key.append(QLatin1Char(' '));
        else
            key.append(c);
    }
    return key.simplified();
}

// The headers that name each role, most telling first; a mobile number wins over a landline, since texts
// go to mobiles. Keys are in headerKey()'s form.
const QStringList &phoneHeaders()
{
    static const QStringList headers { // English
        QStringLiteral("mobile"), QStringLiteral("mobile phone"), QStringLiteral("mobile number"),
        QStringLiteral("mobile phone number"), QStringLiteral("cell"), QStringLiteral("cell phone"),
        QStringLiteral("cellphone"), QStringLiteral("cell number"), QStringLiteral("mobile no"),
        // German
        QStringLiteral("handy"), QStringLiteral("handynummer"), QStringLiteral("mobil"), QStringLiteral("mobilnummer"),
        QStringLiteral("mobiltelefon"), QStringLiteral("mobilfunknummer"), QStringLiteral("telefon mobil"),
        // French
        QStringLiteral("portable"), QStringLiteral("telephone portable"), QStringLiteral("numero de portable"),
        QStringLiteral("tel portable"), QStringLiteral("numero de mobile"), QStringLiteral("gsm"),
        // Spanish, Portuguese
        QStringLiteral("movil"), QStringLiteral("telefono movil"), QStringLiteral("celular"),
        QStringLiteral("numero de celular"), QStringLiteral("telemovel"), QStringLiteral("numero de telemovel"),
        // Italian
        QStringLiteral("cellulare"), QStringLiteral("numero di cellulare"),
        // Dutch
        QStringLiteral("mobiel"), QStringLiteral("mobiel nummer"), QStringLiteral("mobiele nummer"),
        QStringLiteral("mobiele telefoon"),
        // Any phone, in the same order of languages
        QStringLiteral("phone"), QStringLiteral("phone number"), QStringLiteral("telephone"),
        QStringLiteral("telephone number"), QStringLiteral("tel"), QStringLiteral("phone no"), QStringLiteral("number"),
        QStringLiteral("sms"), QStringLiteral("whatsapp"), QStringLiteral("telefon"), QStringLiteral("telefonnummer"),
        QStringLiteral("rufnummer"), QStringLiteral("tel nr"), QStringLiteral("numero de telephone"),
        QStringLiteral("no de telephone"), QStringLiteral("n de telephone"), QStringLiteral("telefono"),
        QStringLiteral("numero de telefono"), QStringLiteral("telefone"), QStringLiteral("numero de telefone"),
        QStringLiteral("numero di telefono"), QStringLiteral("telefoon"), QStringLiteral("telefoonnummer"),
        QStringLiteral("telefoon nummer")
    };
    return headers;
}

const QStringList &firstNameHeaders()
{
    static const QStringList headers { QStringLiteral("first name"), QStringLiteral("firstname"),
        QStringLiteral("first"), QStringLiteral("given name"), QStringLiteral("givenname"), QStringLiteral("forename"),
        QStringLiteral("vorname"), QStringLiteral("rufname"), QStringLiteral("prenom"), QStringLiteral("nombre"),
        QStringLiteral("nombre de pila"), QStringLiteral("primeiro nome"), QStringLiteral("nome proprio"),
        QStringLiteral("nome"), QStringLiteral("voornaam"), QStringLiteral("roepnaam") };
    return headers;
}

const QStringList &nameHeaders()
{
    static const QStringList headers { QStringLiteral("name"), QStringLiteral("full name"), QStringLiteral("fullname"),
        QStringLiteral("display name"), QStringLiteral("contact"), QStringLiteral("contact name"),
        QStringLiteral("member"), QStringLiteral("member name"), QStringLiteral("customer"),
        QStringLiteral("customer name"), QStringLiteral("guest"), QStringLiteral("player"), QStringLiteral("parent"),
        QStringLiteral("vollstandiger name"), QStringLiteral("kontakt"), QStringLiteral("mitglied"),
        QStringLiteral("nom complet"), QStringLiteral("nom et prenom"), QStringLiteral("prenom et nom"),
        QStringLiteral("nombre completo"), QStringLiteral("nome completo"), QStringLiteral("nome e cognome"),
        QStringLiteral("volledige naam"), QStringLiteral("naam") };
    return headers;
}

const QStringList &lastNameHeaders()
{
    static const QStringList headers { QStringLiteral("last name"), QStringLiteral("lastname"),
        QStringLiteral("surname"), QStringLiteral("family name"), QStringLiteral("last"), QStringLiteral("nachname"),
        QStringLiteral("familienname"), QStringLiteral("nom"), QStringLiteral("nom de famille"),
        QStringLiteral("apellido"), QStringLiteral("apellidos"), QStringLiteral("sobrenome"), QStringLiteral("apelido"),
        QStringLiteral("cognome"), QStringLiteral("achternaam") };
    return headers;
}

const QStringList &identityHeaders()
{
    static const QStringList headers { QStringLiteral("id"), QStringLiteral("member id"),
        QStringLiteral("member number"), QStringLiteral("member no"), QStringLiteral("membership number"),
        QStringLiteral("customer id"), QStringLiteral("customer number"), QStringLiteral("mitgliedsnummer"),
        QStringLiteral("mitglieds nr"), QStringLiteral("kundennummer"), QStringLiteral("numero d adherent"),
        QStringLiteral("numero de membre"), QStringLiteral("numero de socio"), QStringLiteral("numero socio"),
        QStringLiteral("numero di socio"), QStringLiteral("lidnummer") };
    return headers;
}

// The column whose header comes first in `names`, among the columns not yet taken.
int byHeader(const QStringList &keys, const QStringList &names, const QSet<int> &taken)
{
    for (const QString &name : names)
        for (int column = 0; column < keys.size(); ++column)
            if (!taken.contains(column) && keys.at(column) == name)
                return column;
    return -1;
}

// Enough rows to see what a column holds without reading a large sheet through.
constexpr int kSampleRows = 200;

// The column most of whose values read as phone numbers (at least half of those filled), or -1.
int byPhoneContent(const SheetTable &table, const QSet<int> &taken)
{
    int best = -1;
    double bestShare = 0.5;
    const qsizetype sampled = std::min<qsizetype>(table.rows.size(), kSampleRows);
    for (int column = 0; column < table.header.size(); ++column) {
        if (taken.contains(column))
            continue;
        int filled = 0;
        int phones = 0;
        for (qsizetype row = 0; row < sampled; ++row) {
            const QString &value = table.rows.at(row).at(column);
            if (value.isEmpty())
                continue;
            ++filled;
            if (isScientificNotation(value) || normalizedPhone(value) || phoneNumberProblem(value))
                ++phones;
        }
        const double share = filled == 0 ? 0.0 : double(phones) / filled;
        if (share > bestShare) {
            best = column;
            bestShare = share;
        }
    }
    return best;
}

// Whether at least four in five of a column's filled values (of the rows sampled) are one word.
bool mostlySingleWords(const SheetTable &table, int column)
{
    int filled = 0;
    int single = 0;
    const qsizetype sampled = std::min<qsizetype>(table.rows.size(), kSampleRows);
    for (qsizetype row = 0; row < sampled; ++row) {
        const QString &value = table.rows.at(row).at(column);
        if (value.isEmpty())
            continue;
        ++filled;
        if (firstWordOf(value) == value)
            ++single;
    }
    return filled > 0 && single * 5 >= filled * 4;
}

} // namespace

QString firstWord(const QString &name)
{
    return firstWordOf(name);
}

ColumnRoles guessColumns(const SheetTable &table)
{
    QStringList keys;
    keys.reserve(table.header.size());
    for (const QString &header : table.header)
        keys.append(headerKey(header));

    ColumnRoles roles;
    QSet<int> taken;
    auto take = [&taken](int column) {
        if (column >= 0)
            taken.insert(column);
        return column;
    };
    roles.phone = take(byHeader(keys, phoneHeaders(), taken));
    roles.firstName = take(byHeader(keys, firstNameHeaders(), taken));
    roles.name = take(byHeader(keys, nameHeaders(), taken));
    roles.lastName = take(byHeader(keys, lastNameHeaders(), taken));
    roles.identity = take(byHeader(keys, identityHeaders(), taken));
    if (roles.phone < 0)
        roles.phone = take(byPhoneContent(table, taken));
    // A surname header with no first name beside it holds whole names: a French "Nom" alone is the name.
    if (roles.name < 0 && roles.firstName < 0 && roles.lastName >= 0)
        std::swap(roles.name, roles.lastName);
    // "Nombre" and "Nome" are the first name beside a surname column and the whole name without one.
    if (roles.name < 0 && roles.lastName < 0 && roles.firstName >= 0
        && (keys.at(roles.firstName) == QLatin1String("nombre") || keys.at(roles.firstName) == QLatin1String("nome")))
        roles.name = roles.firstName;
    // Beside a first name, a "Name" of single words is the surname (a German "Name, Vorname").
    if (roles.name >= 0 && roles.firstName >= 0 && roles.name != roles.firstName && roles.lastName < 0
        && mostlySingleWords(table, roles.name))
        std::swap(roles.name, roles.lastName);
    if (roles.firstName < 0 && roles.name >= 0)
        roles.firstName = roles.name;
    return roles;
}
