#include "forms/BoardAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace pictile::forms {

namespace {

constexpr char leaveOutHiddenProperty[] = "pictileLeaveOutHidden";
constexpr char linkProperty[] = "pictileLink";

// Carried by a view that shows a board, as its child: where the cells' texts come from.
// (Without a meta-object of its own: found by its name, then told apart by its type.)
class BoardCellsMarker : public QObject {
public:
    static constexpr char name[] = "pictileBoardCells";
    explicit BoardCellsMarker(QWidget* view) : QObject(view) { setObjectName(QLatin1String(name)); }
    const BoardCellsSource* source = nullptr;
};

BoardCellsMarker* markerOf(const QObject* view) {
    if (!view)
        return nullptr;
    return dynamic_cast<BoardCellsMarker*>(
        view->findChild<QObject*>(QLatin1String(BoardCellsMarker::name), Qt::FindDirectChildrenOnly));
}

class BoardAccessible;

// One cell of the board: a child without an object of its own, as the cells of Qt's item views are.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(QWidget* view, BoardCellPlace place) : view_(view), place_(place) {}

    const BoardCellsSource* source() const {
        const BoardCellsMarker* marker = markerOf(view_);
        return marker ? marker->source : nullptr;
    }
    bool isValid() const override {
        const BoardCellsSource* cells = source();
        return cells && place_.row < cells->boardSide() && place_.col < cells->boardSide();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return source()->boardCellName(place_);
        if (t == QAccessible::Description)
            return source()->boardCellNews(place_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect cell = source()->boardCellRect(place_);
        return QRect(view_->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid() || !view_->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = source()->boardCellPicked(place_);
        s.focused = view_->hasFocus() && source()->boardCursor() == place_;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override { return isValid() && source()->boardCellPicked(place_); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return place_.col; }
    int rowIndex() const override { return place_.row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<QWidget> view_;
    BoardCellPlace place_;
};

// The view that shows the board: a table of kazu x kazu cells, which a screen reader presents as a grid
// to walk, with the keyboard cursor's cell as the focused one and the pick as the selected one.
class BoardAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit BoardAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~BoardAccessible() override { dropCells(); }

    const BoardCellsSource* source() const {
        const BoardCellsMarker* marker = markerOf(widget());
        return marker ? marker->source : nullptr;
    }
    int side() const {
        const BoardCellsSource* cells = source();
        return cells ? cells->boardSide() : 0;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return side() * side(); }
    QAccessibleInterface* child(int index) const override {
        const int n = side();
        if (index < 0 || index >= n * n)
            return nullptr;
        return cellAt(index / n, index % n);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int n = side();
        if (const auto* cell = child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
            cell && child->role() == QAccessible::Cell && cell->table() == this && cell->rowIndex() < n &&
            cell->columnIndex() < n)
            return cell->rowIndex() * n + cell->columnIndex();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int n = side();
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (source()->boardCellRect({r, c}).contains(at))
                    return cellAt(r, c);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const BoardCellsSource* cells = source();
        if (!cells || !widget()->hasFocus())
            return nullptr;
        const std::optional<BoardCellPlace> cursor = cells->boardCursor();
        return cursor ? cellAt(cursor->row, cursor->col) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        // The keyboard's cell, as the board's own description: what a reader says of the board as a whole.
        const BoardCellsSource* cells = source();
        const std::optional<BoardCellPlace> cursor = cells ? cells->boardCursor() : std::nullopt;
        if (!cursor)
            return {};
        const QString news = cells->boardCellNews(*cursor);
        return cells->boardCellName(*cursor) + (news.isEmpty() ? QString() : QStringLiteral(". ") + news);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const int n = side();
        if (row < 0 || column < 0 || row >= n || column >= n)
            return nullptr;
        // A new grid (another difficulty, another picture) has cells of its own.
        if (n != cachedSide_) {
            dropCells();
            cachedSide_ = n;
        }
        const int index = row * n + column;
        if (const auto found = cells_.constFind(index); found != cells_.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* cell = new CellAccessible(widget(), {row, column});
        cells_.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> picked;
        const int n = side();
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (source()->boardCellPicked({r, c}))
                    picked << cellAt(r, c);
        return picked;
    }
    QString columnDescription(int column) const override { return QStringLiteral("Column %1").arg(column + 1); }
    QString rowDescription(int row) const override { return QStringLiteral("Row %1").arg(row + 1); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return side(); }
    int rowCount() const override { return side(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    // The player picks with the keys, one cell at a time; whole rows and columns are nothing to the game.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    void dropCells() const {
        for (QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }
    mutable QHash<int, QAccessible::Id> cells_;
    mutable int cachedSide_ = 0;
};

// A container whose children hidden on purpose are left out: only what the player can be shown is there.
class ShownChildrenAccessible : public QAccessibleWidget {
public:
    ShownChildrenAccessible(QWidget* container, QAccessible::Role role) : QAccessibleWidget(container, role) {}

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
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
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
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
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

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // Asked once for each class of the object, from the most derived up: answer the first time only.
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto* item = qobject_cast<QAction*>(object))
        return neverShown(item) ? new NeverShownItemAccessible(item) : nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (markerOf(widget))
        return new BoardAccessible(widget);
    if (widget->property(linkProperty).toBool())
        return new LinkAccessible(widget);
    if (widget->property(leaveOutHiddenProperty).toBool())
        return new ShownChildrenAccessible(widget, widget->inherits("QDialog") ? QAccessible::Dialog
                                                                                : QAccessible::Client);
    return nullptr;
}

void send(QWidget* view, QAccessible::Event type, BoardCellPlace cell) {
    const BoardCellsMarker* marker = markerOf(view);
    if (!QAccessible::isActive() || !marker || !marker->source)
        return;
    const int n = marker->source->boardSide();
    if (cell.row < 0 || cell.col < 0 || cell.row >= n || cell.col >= n)
        return;
    QAccessibleEvent event(view, type);
    event.setChild(cell.row * n + cell.col);
    QAccessible::updateAccessibility(&event);
}

// Qt makes an object's interface as soon as a listening screen reader could ask for it, while the
// controls are being built: one made before the object was marked is Qt's generic one. Drop it, so that
// the next question makes ours.
void remake(QObject* object) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

void setBoardCells(QWidget* view, const BoardCellsSource* source) {
    BoardCellsMarker* marker = markerOf(view);
    if (!marker) {
        marker = new BoardCellsMarker(view);
        remake(view);
    }
    marker->source = source;
}

void leaveOutHiddenChildren(QWidget* container) {
    container->setProperty(leaveOutHiddenProperty, true);
    remake(container);
}

void presentAsLink(QWidget* label) {
    label->setProperty(linkProperty, true);
    remake(label);
}

void boardCellFocused(QWidget* view, BoardCellPlace cell) { send(view, QAccessible::Focus, cell); }

void boardCellRenamed(QWidget* view, BoardCellPlace cell) { send(view, QAccessible::NameChanged, cell); }

void boardCellNewsChanged(QWidget* view, BoardCellPlace cell) { send(view, QAccessible::DescriptionChanged, cell); }

void boardCellSelection(QWidget* view, BoardCellPlace cell, bool selected) {
    send(view, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove, cell);
}

bool neverShown(const QAction* item) { return !reachable(item, 0); }

void settleNeverShownItems(QWidget* window) {
    for (QAction* item : window->findChildren<QAction*>())
        if (neverShown(item))
            remake(item);
}

} // namespace pictile::forms
