#pragma once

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
// Whether the template varies from person to person.
bool templateIsPersonalised(const QString &tmpl);
