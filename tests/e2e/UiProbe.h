#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>

class QObject;
class QQuickItem;
class QQuickWindow;

// A step of the road that did not happen: what was expected, said the way a person watching would say it.
class StepFailure : public std::runtime_error
{
public:
    explicit StepFailure(const QString &what)
        : std::runtime_error(what.toStdString())
    { }
};

// Looks at and works the application's real window the way a person does: finds what is shown by its text,
// its accessible name or its placeholder, clicks it, types into it, and takes pictures. Knows nothing of the
// application's own types; everything goes through Qt Quick's public items and properties.
class UiProbe
{
public:
    // Waits (bounded) for the application's window to be shown.
    void attach(int timeoutMs = 30000);
    QQuickWindow *window() const { return m_window; }

    // Every item that is shown now (visible, in the window, with a size), dialogs and popups included.
    QList<QQuickItem *> shownItems() const;
    static QString textOf(const QObject *object);
    static QString accessibleName(QQuickItem *item);
    static bool inherits(const QObject *object, const char *className);

    // The first shown item satisfying `match`, or null.
    QQuickItem *find(const std::function<bool(QQuickItem *)> &match) const;
    QQuickItem *findText(const QString &text) const; // text exactly
    QQuickItem *findTextContaining(const QString &part) const;
    // A button (or anything that clicks) shown with exactly this text or accessible name.
    QQuickItem *findButton(const QString &text) const;

    // Waits for an item, spinning the event loop; throws StepFailure naming `what` when the time runs out.
    QQuickItem *waitFor(const QString &what, const std::function<QQuickItem *()> &find, int timeoutMs);
    QQuickItem *waitForText(const QString &text, int timeoutMs = 10000);
    QQuickItem *waitForTextContaining(const QString &part, int timeoutMs = 10000);
    QQuickItem *waitForButton(const QString &text, int timeoutMs = 10000);
    void waitUntil(const QString &what, const std::function<bool()> &done, int timeoutMs);
    // Lets the screens settle: pending events, bindings and a frame.
    void settle(int ms = 150);

    void click(QQuickItem *item);
    void rightClick(QQuickItem *item);
    // Drops a file on the middle of the window, as a file manager's drag does.
    void dropFile(const QString &path);
    void clickButton(const QString &text, int timeoutMs = 10000);
    // Focuses the field and types as a person does, one key at a time; line feeds are Return presses.
    void type(QQuickItem *field, const QString &text);
    // Selects everything in the focused field and deletes it.
    void clearField(QQuickItem *field);

    // Scrolls the lists of the window until `find` answers (lists make their rows only as they come into
    // view), then brings the answer to the middle of its list. Null when no scrolling shows it.
    QQuickItem *reveal(const std::function<QQuickItem *()> &find);
    QQuickItem *waitForRevealed(const QString &what, const std::function<QQuickItem *()> &find, int timeoutMs);

    // The checkbox of the row that shows `name`: by its accessible name "Select <name>", else the checkbox
    // nearest to the name in the row.
    QQuickItem *checkboxFor(const QString &name) const;
    // Something shown inside the same row as `name` (the nearest enclosing item that holds both).
    QQuickItem *inRowOf(const QString &name, const std::function<bool(QQuickItem *)> &match) const;
    static bool isChecked(QQuickItem *checkbox);
    static bool isEnabled(QQuickItem *item);

    // Saves the window as <folder>/<NN>-<name>.png and returns the path.
    QString screenshot(const QString &name);
    void setScreenshotFolder(const QString &folder) { m_shots = folder; }
    // What is on screen, as text, for a failure report.
    QString describe() const;

private:
    QQuickWindow *m_window = nullptr;
    QString m_shots;
    int m_shotCount = 0;
};
