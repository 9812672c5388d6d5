#pragma once

#include "PlaceholderColumns.h"
#include "RenderedText.h"

#include <QString>
#include <QStringList>

inline const QString kFirstNamePlaceholder = QStringLiteral("{first_name}");
inline const QString kCustomNotePlaceholder = QStringLiteral("{custom_note}");

// The template of every list that has none stored.
const QString &defaultTemplate();

// The versions of a template: the pieces between lines "---", trimmed, empty ones dropped.
QStringList versions(const QString &of);
// The stable choice of version for a key (a person's number): 64-bit FNV-1a of its UTF-8 bytes, modulo count.
int versionIndex(const QString &key, int count);
// One person's text from the already split versions.
QString renderText(const QStringList &versions, const QString &phone, const QString &firstName, const QString &note);
// The same for a person of a list with columns: "{Column}" is the person's value in that column (`values`,
// in the order of `columns`), "{Column|text}" gives "text" where that value is empty, and "{first_name}"
// and "{custom_note}" win over columns of the same name. What a placeholder stands for is not read for
// placeholders again. Text in braces that names no placeholder is sent as written.
RenderedText renderText(const QStringList &versions, const QString &phone, const QString &firstName,
    const QString &note, const PlaceholderColumns &columns, const QStringList &values);
// The texts in braces of a template that name no placeholder of a list with these columns, as written
// ("{Frist_name}"), each once, in the order they first appear.
QStringList unknownPlaceholders(const QString &tmpl, const PlaceholderColumns &columns);
// The sentence the compose pane and the confirm sheet show for one of them.
QString unknownPlaceholderWarning(const QString &placeholder);
// The placeholders a list with these columns offers: the first name, the note, then each column's.
QStringList placeholdersOf(const PlaceholderColumns &columns);
// Whether the template varies from person to person.
bool templateIsPersonalised(const QString &tmpl);
