#include "platform/AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace pictile::platform {

namespace {

constexpr char kLeaveOutHiddenProperty[] = "pictileLeaveOutHidden";
constexpr char kLinkProperty[] = "pictileLink";

// A container whose children hidden on purpose are left out: only what the player can be shown is there.
class ShownChildrenAccessible : public QAccessibleWidget {
public:
    ShownChildrenAccessible(QWidget* container, QAccessible::Role role)
        : QAccessibleWidget(container, role) {}

    QList<QWidget*> shownChildren() const {
        QList<QWidget*> shown;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Windows and menus are no children in the accessible tree, as Qt has it.
            if (w && !w->isWindow() && !qobject_cast<QMenu*>(w) && !w->isHidden())
                shown << w;
        }
        return shown;
    }
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> shown = shownChildren();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index))
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        return int(shownChildren().indexOf(qobject_cast<QWidget*>(child->object())));
    }
};

// A menu item that never appears: invisible and disabled, with nothing below it.
class NeverShownItemAccessible : public QAccessibleObject {
public:
    explicit NeverShownItemAccessible(QAction* item) : QAccessibleObject(item) {}
    QAction* item() const { return static_cast<QAction*>(object()); }
    QWidget* owner() const {
        for (QObject* o : item()->associatedObjects())
            if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
                return static_cast<QWidget*>(o);
        return nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString(item()->text()).remove(u'&') : QString();
    }
    QAccessible::Role role() const override {
        return item()->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true;
        s.disabled = true;
        return s;
    }
};

// A label that opens a link: a link for assistive technology, pressed as the Return key presses it.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Link) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property("text").toString();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != pressAction())
            return QAccessibleWidget::doAction(name);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
    }
};

bool reachable(const QAction* item, int depth);

// A menu the player can open: one standing alone (a context menu), or one whose item can be reached.
bool menuReachable(const QMenu* menu, int depth) {
    const QAction* opener = menu->menuAction();
    bool inside = false;
    for (QObject* o : opener->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
            inside = true;
    return inside ? reachable(opener, depth + 1) : opener->isVisible();
}

bool reachable(const QAction* item, int depth) {
    if (!item->isVisible())
        return false;
    // Menus nest only a few deep; a loop of menus would be a design fault, and then nothing is reachable.
    if (depth > 16)
        return false;
    bool inside = false;
    for (QObject* o : item->associatedObjects()) {
        if (qobject_cast<QMenuBar*>(o))
            return true;
        if (auto* menu = qobject_cast<QMenu*>(o)) {
            inside = true;
            if (menuReachable(menu, depth))
                return true;
        }
    }
    // An item of no menu at all is no menu item: it is not ours to judge.
    return !inside;
}

QAccessibleInterface* controlsFactory(const QString& className, QObject* object) {
    // Asked once for each class of the object, from the most derived up: answer the first time only.
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto* item = qobject_cast<QAction*>(object))
        return neverShown(item) ? new NeverShownItemAccessible(item) : nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (widget->property(kLinkProperty).toBool())
        return new LinkAccessible(widget);
    if (widget->property(kLeaveOutHiddenProperty).toBool())
        return new ShownChildrenAccessible(widget, widget->inherits("QDialog") ? QAccessible::Dialog
                                                                               : QAccessible::Client);
    return nullptr;
}

} // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(controlsFactory);
        return true;
    }();
    (void)installed;
}

void remakeAccessible(QObject* object) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void leaveOutHiddenChildren(QWidget* container) {
    container->setProperty(kLeaveOutHiddenProperty, true);
    remakeAccessible(container);
}

void presentAsLink(QWidget* label) {
    label->setProperty(kLinkProperty, true);
    remakeAccessible(label);
}

bool neverShown(const QAction* item) {
    return !reachable(item, 0);
}

void settleNeverShownItems(QWidget* window) {
    for (QAction* item : window->findChildren<QAction*>())
        if (neverShown(item))
            remakeAccessible(item);
}

} // namespace pictile::platform
