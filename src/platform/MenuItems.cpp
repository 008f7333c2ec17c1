/*
 * Keeps check marks under the handlers' control: Qt flips a checkable item's mark before
 * triggered() fires, and the wrapper from onClick() undoes that flip before the handler runs. For
 * exclusive groups, the item last checked is stored as a property on the group by
 * adoptCheckMarks() and setChecked(), and restoreCheckMarks() puts the mark back there.
 */
#include "platform/MenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QPointer>

namespace pictile::platform {

namespace {

// Holds a QPointer, so an item deleted after it was recorded reads back as null.
constexpr char kCheckedItemProperty[] = "pictileCheckedItem";

bool isExclusive(const QActionGroup* group) {
    return group && group->isExclusive();
}

void record(QActionGroup* group, QAction* item) {
    group->setProperty(kCheckedItemProperty, QVariant::fromValue(QPointer<QAction>(item)));
}

QAction* recorded(const QActionGroup* group) {
    return group->property(kCheckedItemProperty).value<QPointer<QAction>>().data();
}

// Undoes the check mark change Qt made on its own when the item was clicked.
void restoreCheckMarks(QAction* item) {
    if (!item->isCheckable())
        return;
    QActionGroup* group = item->actionGroup();
    if (!isExclusive(group)) {
        // Outside an exclusive group Qt toggled only this item, so toggling it again restores it.
        item->setChecked(!item->isChecked());
        return;
    }
    if (QAction* before = recorded(group))
        before->setChecked(true);
    else
        item->setChecked(false);
}

} // namespace

void adoptCheckMarks(QObject* root) {
    for (QActionGroup* group : root->findChildren<QActionGroup*>())
        if (isExclusive(group))
            record(group, group->checkedAction());
}

void setChecked(QAction* item, bool checked) {
    item->setChecked(checked);
    QActionGroup* group = item->actionGroup();
    if (!isExclusive(group))
        return;
    if (checked)
        record(group, item);
    else if (recorded(group) == item)
        record(group, nullptr);
}

void onClick(QAction* item, std::function<void()> handler) {
    QObject::connect(item, &QAction::triggered, item, [item, handler = std::move(handler)] {
        restoreCheckMarks(item);
        handler();
    });
}

} // namespace pictile::platform
