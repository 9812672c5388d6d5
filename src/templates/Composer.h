#pragma once

#include "PlaceholderColumns.h"
#include "Templates.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class Settings;

// The message of the chosen list and the people's notes: what the compose pane edits. The texts of the
// people are rendered from here by whoever holds the people; textsOutdated tells them when.
class Composer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString template READ templateText WRITE setTemplate NOTIFY templateChanged)
    Q_PROPERTY(bool isPersonalised READ isPersonalised NOTIFY templateChanged)
    Q_PROPERTY(QStringList placeholders READ placeholders NOTIFY columnsChanged)
    Q_PROPERTY(QStringList placeholderWarnings READ placeholderWarnings NOTIFY placeholderWarningsChanged)
    // The same sentences, one a line, for a label; empty when there are none.
    Q_PROPERTY(QString placeholderWarningText READ placeholderWarningText NOTIFY placeholderWarningsChanged)
    // The placeholders of the chosen list's columns alone; empty for a list of the address book.
    Q_PROPERTY(QStringList columnPlaceholders READ columnPlaceholders NOTIFY columnsChanged)

public:
    explicit Composer(Settings &settings, QObject *parent = nullptr);

    // The chosen list's stored template, or the default one; empty text without a chosen list.
    QString templateText() const;
    bool isPersonalised() const;
    // The template's versions, split once per template.
    QStringList currentVersions() const;
    QString note(const QString &forID) const;

    // Both are saved within half a second (typing does not rewrite the file on every key).
    Q_INVOKABLE void setTemplate(const QString &text);
    Q_INVOKABLE void setNote(const QString &note, const QString &forID);

    // One person's text from the given versions.
    QString render(
        const QStringList &versions, const QString &phone, const QString &firstName, const QString &id) const;

    // What the texts are rendered from at one moment, held by value: a worker thread renders with it while
    // the user goes on typing.
    struct Renderer
    {
        QStringList versions;
        QMap<QString, QString> notes;
        // The chosen list's columns; none for a list of the address book.
        PlaceholderColumns columns;
        // An address-book person's text: a spreadsheet's people are rendered with their cells.
        QString operator()(const QString &phone, const QString &firstName, const QString &id) const;
    };
    Renderer renderer() const;

    // The columns of the chosen list, whose names are placeholders too; none for a list of the address book.
    void setColumns(const QStringList &columns);
    const PlaceholderColumns &columns() const { return m_columns; }
    // What the Insert Placeholder menu offers: the first name, the note, then each column.
    QStringList placeholders() const { return placeholdersOf(m_columns); }
    // A sentence for each text in braces of the message that names no placeholder of the chosen list.
    QStringList placeholderWarnings() const;
    QString placeholderWarningText() const { return m_warnings.join(QLatin1Char('\n')); }
    QStringList columnPlaceholders() const { return placeholders().mid(2); }

signals:
    // The shown template may have changed (an edit, another list chosen, the settings replaced).
    void templateChanged();
    // The texts of every person (none) or of one person need rendering again.
    void textsOutdated(const std::optional<QString> &only);
    void columnsChanged();
    void placeholderWarningsChanged();

private:
    void updateWarnings();

    Settings &m_settings;
    PlaceholderColumns m_columns;
    QStringList m_warnings;
};
