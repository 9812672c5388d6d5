#include "UiProbe.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMetaProperty>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

bool shown(QQuickItem *item, QQuickWindow *window)
{
    return item->isVisible() && item->window() == window && item->width() > 0 && item->height() > 0
        && item->opacity() > 0.01;
}

// A click lands on whatever the point hits; an item scrolled out of its view or covered would swallow it, so
// only items whose centre lies inside the window count as clickable.
bool onScreen(QQuickItem *item)
{
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return c.x() >= 0 && c.y() >= 0 && c.x() < item->window()->width() && c.y() < item->window()->height();
}

bool clickable(const QQuickItem *item)
{
    return UiProbe::inherits(item, "QQuickAbstractButton") || UiProbe::inherits(item, "QQuickMouseArea")
        || UiProbe::inherits(item, "QQuickItemDelegate");
}

} // namespace

void UiProbe::attach(int timeoutMs)
{
    const bool found = QTest::qWaitFor(
        [this] {
            for (QWindow *w : QGuiApplication::topLevelWindows()) {
                if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->isVisible() && q->isExposed()) {
                    m_window = q;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (!found)
        throw StepFailure(QStringLiteral("the application's window never showed"));
    settle(300);
}

bool UiProbe::inherits(const QObject *object, const char *className)
{
    for (const QMetaObject *m = object->metaObject(); m; m = m->superClass()) {
        if (qstrcmp(m->className(), className) == 0)
            return true;
    }
    return false;
}

QList<QQuickItem *> UiProbe::shownItems() const
{
    QList<QQuickItem *> out;
    if (!m_window)
        return out;
    // Items hang in the visual tree; popups and dialogs hang in the overlay, which is part of it too. Walk
    // the visual tree and, for safety, the object tree of the window.
    QSet<QObject *> seen;
    QList<QObject *> queue { m_window->contentItem(), m_window };
    while (!queue.isEmpty()) {
        QObject *o = queue.takeFirst();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        if (auto *item = qobject_cast<QQuickItem *>(o)) {
            if (!item->isVisible())
                continue;
            if (shown(item, m_window))
                out.append(item);
            const QList<QQuickItem *> children = item->childItems();
            for (QQuickItem *c : children)
                queue.append(c);
        }
        for (QObject *c : o->children())
            queue.append(c);
    }
    return out;
}

QString UiProbe::textOf(const QObject *object)
{
    const int i = object->metaObject()->indexOfProperty("text");
    if (i < 0)
        return QString();
    const QVariant v = object->metaObject()->property(i).read(object);
    return v.canConvert<QString>() ? v.toString() : QString();
}

QString UiProbe::accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QQuickItem *UiProbe::find(const std::function<bool(QQuickItem *)> &match) const
{
    for (QQuickItem *item : shownItems()) {
        if (match(item))
            return item;
    }
    return nullptr;
}

QQuickItem *UiProbe::findText(const QString &text) const
{
    return find([&](QQuickItem *i) { return textOf(i) == text; });
}

QQuickItem *UiProbe::findTextContaining(const QString &part) const
{
    return find([&](QQuickItem *i) { return textOf(i).contains(part); });
}

QQuickItem *UiProbe::findButton(const QString &text) const
{
    // The button itself when it carries the text; otherwise the clickable thing around a label with it.
    if (QQuickItem *b
        = find([&](QQuickItem *i) { return clickable(i) && (textOf(i) == text || accessibleName(i) == text); }))
        return b;
    QQuickItem *label = findText(text);
    for (QQuickItem *p = label; p; p = p->parentItem()) {
        if (clickable(p))
            return p;
    }
    return label;
}

QQuickItem *UiProbe::waitFor(const QString &what, const std::function<QQuickItem *()> &find, int timeoutMs)
{
    QQuickItem *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            found = find();
            return found != nullptr;
        },
        timeoutMs);
    if (!found)
        throw StepFailure(QStringLiteral("never saw %1 within %2 s").arg(what).arg(timeoutMs / 1000.0));
    return found;
}

QQuickItem *UiProbe::waitForText(const QString &text, int timeoutMs)
{
    return waitFor(
        QLatin1Char('"') + text + QLatin1Char('"'), [&] { return findText(text); }, timeoutMs);
}

QQuickItem *UiProbe::waitForTextContaining(const QString &part, int timeoutMs)
{
    return waitFor(
        QStringLiteral("a text with \"%1\"").arg(part), [&] { return findTextContaining(part); }, timeoutMs);
}

QQuickItem *UiProbe::waitForButton(const QString &text, int timeoutMs)
{
    return waitFor(
        QStringLiteral("an enabled button \"%1\"").arg(text),
        [&]() -> QQuickItem * {
            QQuickItem *b = findButton(text);
            return b && isEnabled(b) && onScreen(b) ? b : nullptr;
        },
        timeoutMs);
}

void UiProbe::waitUntil(const QString &what, const std::function<bool()> &done, int timeoutMs)
{
    if (!QTest::qWaitFor(done, timeoutMs))
        throw StepFailure(QStringLiteral("%1 did not happen within %2 s").arg(what).arg(timeoutMs / 1000.0));
}

void UiProbe::settle(int ms)
{
    QTest::qWait(ms);
}

void UiProbe::click(QQuickItem *item)
{
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    std::fprintf(stderr, "e2e:   click %s%s at %d,%d\n", item->metaObject()->className(),
        item->objectName().isEmpty() ? "" : qPrintable(QLatin1Char('#') + item->objectName()), at.x(), at.y());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

void UiProbe::rightClick(QQuickItem *item)
{
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    std::fprintf(stderr, "e2e:   right-click %s at %d,%d\n", item->metaObject()->className(), at.x(), at.y());
    QTest::mouseClick(m_window, Qt::RightButton, Qt::NoModifier, at);
    settle();
}

void UiProbe::dropFile(const QString &path)
{
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(path) });
    const QPoint at(m_window->width() / 2, m_window->height() / 2);
    std::fprintf(stderr, "e2e:   drop %s at %d,%d\n", qPrintable(path), at.x(), at.y());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &drop);
    settle();
}

void UiProbe::clickButton(const QString &text, int timeoutMs)
{
    click(waitForButton(text, timeoutMs));
}

void UiProbe::type(QQuickItem *field, const QString &text)
{
    click(field);
    field->forceActiveFocus(Qt::MouseFocusReason);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(m_window, Qt::Key_Return);
        for (const QChar c : lines.at(i)) {
            if (c.unicode() < 128)
                QTest::keyClick(m_window, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    settle();
}

void UiProbe::clearField(QQuickItem *field)
{
    click(field);
    field->forceActiveFocus(Qt::MouseFocusReason);
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Delete);
    settle();
}

namespace {

QQuickItem *flickableAround(QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (UiProbe::inherits(p, "QQuickFlickable"))
            return p;
    }
    return nullptr;
}

void centreIn(QQuickItem *flickable, QQuickItem *item)
{
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (!content)
        return;
    const qreal y = item->mapToItem(content, QPointF(0, item->height() / 2)).y();
    const qreal top = flickable->property("originY").toReal();
    const qreal bottom = top + flickable->property("contentHeight").toReal() - flickable->height();
    flickable->setProperty("contentY", std::clamp(y - flickable->height() / 2, top, std::max(top, bottom)));
}

} // namespace

QQuickItem *UiProbe::reveal(const std::function<QQuickItem *()> &find)
{
    QQuickItem *found = find();
    if (!found) {
        for (QQuickItem *f : shownItems()) {
            if (!inherits(f, "QQuickFlickable"))
                continue;
            const qreal top = f->property("originY").toReal();
            const qreal bottom = top + f->property("contentHeight").toReal() - f->height();
            for (qreal y = top; y <= bottom + f->height() && !found; y += f->height() * 0.6) {
                f->setProperty("contentY", std::min(y, std::max(top, bottom)));
                settle(60);
                found = find();
            }
            if (found)
                break;
        }
    }
    if (found) {
        if (QQuickItem *f = flickableAround(found)) {
            centreIn(f, found);
            settle(60);
        }
    }
    return found;
}

QQuickItem *UiProbe::waitForRevealed(const QString &what, const std::function<QQuickItem *()> &find, int timeoutMs)
{
    return waitFor(
        what, [&] { return reveal(find); }, timeoutMs);
}

QQuickItem *UiProbe::inRowOf(const QString &name, const std::function<bool(QQuickItem *)> &match) const
{
    QQuickItem *label = findText(name);
    if (!label)
        return nullptr;
    const QList<QQuickItem *> all = shownItems();
    // Climb from the name until an enclosing item holds a match; that item is the row.
    for (QQuickItem *row = label->parentItem(); row; row = row->parentItem()) {
        for (QQuickItem *candidate : all) {
            if (!match(candidate))
                continue;
            for (QQuickItem *p = candidate->parentItem(); p; p = p->parentItem()) {
                if (p == row)
                    return candidate;
            }
        }
    }
    return nullptr;
}

QQuickItem *UiProbe::checkboxFor(const QString &name) const
{
    const QString accessible = QStringLiteral("Select ") + name;
    if (QQuickItem *box
        = find([&](QQuickItem *i) { return inherits(i, "QQuickCheckBox") && accessibleName(i) == accessible; }))
        return box;
    return inRowOf(name, [](QQuickItem *i) { return inherits(i, "QQuickCheckBox"); });
}

bool UiProbe::isChecked(QQuickItem *checkbox)
{
    return checkbox->property("checked").toBool();
}

bool UiProbe::isEnabled(QQuickItem *item)
{
    return item->isEnabled();
}

QString UiProbe::screenshot(const QString &name)
{
    if (!m_window || m_shots.isEmpty())
        return QString();
    settle(250);
    QDir().mkpath(m_shots);
    const QString path
        = QDir(m_shots).filePath(QStringLiteral("%1-%2.png").arg(++m_shotCount, 2, 10, QLatin1Char('0')).arg(name));
    m_window->grabWindow().save(path);
    return path;
}

QString UiProbe::describe() const
{
    QStringList lines;
    for (QQuickItem *item : shownItems()) {
        const QString text = textOf(item);
        const QString name = accessibleName(item);
        if (text.isEmpty() && name.isEmpty())
            continue;
        QString line = QString::fromLatin1(item->metaObject()->className());
        if (!item->objectName().isEmpty())
            line += QLatin1Char('#') + item->objectName();
        if (!text.isEmpty())
            line += QStringLiteral(" text=\"%1\"").arg(text.left(160));
        if (!name.isEmpty() && name != text)
            line += QStringLiteral(" name=\"%1\"").arg(name.left(160));
        if (!item->isEnabled())
            line += QStringLiteral(" (disabled)");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}
