/*
 * Checks that clicking a checkable menu item changes no check mark by itself, in an adopted group
 * or alone, so the handler given to onClick sees the mark as it was and decides through
 * setChecked.
 */
#include "platform/MenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QTest>

using namespace pictile::platform;

class TestMenuItems : public QObject {
    Q_OBJECT

private slots:
    // A handler sees the check marks as they were before the click, and a click alone changes none: the
    // handler decides, as when the player answers No to "restart?".
    void clickLeavesCheckMarksToTheHandler() {
        QObject owner;
        auto* group = new QActionGroup(&owner);
        auto* a = new QAction(group);
        auto* b = new QAction(group);
        for (QAction* item : {a, b})
            item->setCheckable(true);
        a->setChecked(true);
        // Called once the group holds both items and a is checked.
        adoptCheckMarks(&owner);

        bool sawBChecked = true;
        bool acceptB = false;
        onClick(b, [&] {
            sawBChecked = b->isChecked();
            if (acceptB)
                setChecked(b, true);
        });
        bool sawAChecked = false;
        onClick(a, [&] { sawAChecked = a->isChecked(); });

        b->trigger();
        QVERIFY(!sawBChecked);
        QVERIFY(a->isChecked());
        QVERIFY(!b->isChecked());

        // Now accepted: setChecked moves the group's one mark from a to b, though the handler
        // still saw b unchecked.
        acceptB = true;
        b->trigger();
        QVERIFY(!sawBChecked);
        QVERIFY(b->isChecked());
        QVERIFY(!a->isChecked());

        // Clicking the already checked b keeps it checked, and the handler now sees true.
        b->trigger();
        QVERIFY(sawBChecked);
        QVERIFY(b->isChecked());

        // a's handler only reads, so b keeps the mark.
        a->trigger();
        QVERIFY(!sawAChecked);
        QVERIFY(b->isChecked());
    }

    void toggleItemWithoutGroup() {
        QAction item;
        item.setCheckable(true);
        item.setChecked(true);
        bool seen = false;
        onClick(&item, [&] {
            seen = item.isChecked();
            setChecked(&item, !item.isChecked());
        });
        // The handler sees true and clears it; the next click sees false and sets it back.
        item.trigger();
        QVERIFY(seen);
        QVERIFY(!item.isChecked());
        item.trigger();
        QVERIFY(!seen);
        QVERIFY(item.isChecked());
    }
};

QTEST_MAIN(TestMenuItems)
#include "tst_menuitems.moc"
