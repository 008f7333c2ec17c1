/*
 * Presents the board view to screen readers as a table of side x side cells. A view opts in
 * through setBoardCells, which hangs a named marker object under it holding the BoardCellsSource.
 * The installed factory answers with a BoardAccessible only for widgets that carry such a marker.
 * Every table and cell query then reads names, rectangles, the pick and the cursor from that
 * source at the moment it is asked. Cell interfaces have no QObject: cellAt makes them on demand,
 * registers them with Qt and keeps their ids by index until the side changes or the table is
 * destroyed, and announceBoardCell numbers its events the same way child() does.
 */
#include "forms/BoardAccessible.h"

#include "platform/AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace pictile::forms {

namespace {

// Carried by a view that shows a board, as its child: where the cells' texts come from.
// (Without a meta-object of its own: found by its name, then told apart by its type.)
class BoardCellsMarker : public QObject {
public:
    // The object name markerOf looks for; a different direct child under this name would come
    // first and hide the marker, since the cast below would reject it.
    static constexpr char name[] = "pictileBoardCells";
    explicit BoardCellsMarker(QWidget* view) : QObject(view) { setObjectName(QLatin1String(name)); }
    // Not owned. Null keeps the marker in place but makes every cell invalid and the table's side
    // 0.
    const BoardCellsSource* source = nullptr;
};

BoardCellsMarker* markerOf(const QObject* view) {
    if (!view)
        return nullptr;
    // Only direct children are searched, and the cast turns any other object that carries the same
    // name into null.
    return dynamic_cast<BoardCellsMarker*>(
        view->findChild<QObject*>(QLatin1String(BoardCellsMarker::name), Qt::FindDirectChildrenOnly));
}

class BoardAccessible;

// One cell of the board: a child without an object of its own, as the cells of Qt's item views are.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The view is held through QPointer, so a cell that outlives its view finds no marker and
    // reports itself invalid instead of touching a destroyed widget.
    CellAccessible(QWidget* view, game::Cell place) : view_(view), place_(place) {}

    const BoardCellsSource* source() const {
        const BoardCellsMarker* marker = markerOf(view_);
        return marker ? marker->source : nullptr;
    }
    bool isValid() const override {
        const BoardCellsSource* cells = source();
        // Checked on every call because the side can shrink after the cell was made: row 19 of a
        // 20 x 20 board is invalid once the board is 10 x 10.
        return cells && place_.row < cells->boardSide() && place_.col < cells->boardSide();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Qt keeps one interface per object, so for a marked view this is the BoardAccessible that
    // made the cell.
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
            return source()->boardCellDescription(place_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect cell = source()->boardCellRect(place_);
        // boardCellRect is in the view's coordinates; only its corner is mapped to the screen, and
        // its size is kept.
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
        // Focused only when the view has focus and the keyboard cursor is on this cell, the same
        // test focusChild makes.
        s.focused = view_->hasFocus() && source()->boardCursor() == place_;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                       : nullptr;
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
    game::Cell place_;
};

// The view that shows the board: a table of kazu x kazu cells, which a screen reader presents as a grid
// to walk, with the keyboard cursor's cell as the focused one and the pick as the selected one.
class BoardAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit BoardAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // Unregisters every cell interface this table made, so none is left pointing at a table that
    // is gone.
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

    // A 20 x 20 board gives 400 children; a view with no source gives none.
    int childCount() const override { return side() * side(); }
    QAccessibleInterface* child(int index) const override {
        const int n = side();
        if (index < 0 || index >= n * n)
            return nullptr;
        // Row-major numbering: index 47 on a side of 20 is row 2, column 7, the inverse of
        // indexOfChild and of announceBoardCell's child index.
        return cellAt(index / n, index % n);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int n = side();
        // Accepts only cells of this table whose place still fits the current side; anything else,
        // including a stale cell from a larger board, gets -1.
        if (const auto* cell =
                child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
            cell && child->role() == QAccessible::Cell && cell->table() == this && cell->rowIndex() < n &&
            cell->columnIndex() < n)
            return cell->rowIndex() * n + cell->columnIndex();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int n = side();
        // The screen point is turned into the view's coordinates, the ones boardCellRect uses, and
        // all n x n cells are tried in turn.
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
        const std::optional<game::Cell> cursor = cells->boardCursor();
        return cursor ? cellAt(cursor->row, cursor->col) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        // The keyboard's cell, as the board's own description: what a reader says of the board as a whole.
        const BoardCellsSource* cells = source();
        const std::optional<game::Cell> cursor = cells ? cells->boardCursor() : std::nullopt;
        if (!cursor)
            return {};
        const QString description = cells->boardCellDescription(*cursor);
        // The name alone when there is no description, otherwise the name, a full stop and the
        // description.
        return cells->boardCellName(*cursor) +
               (description.isEmpty() ? QString() : QStringLiteral(". ") + description);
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
        // Reusing the registered id hands a reader the same interface for the same cell on every
        // ask.
        if (const auto found = cells_.constFind(index); found != cells_.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* cell = new CellAccessible(widget(), {row, column});
        // Qt keeps the registered interface; only its id is stored here, to delete it later.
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
    QString columnDescription(int column) const override {
        return QStringLiteral("Column %1").arg(column + 1);
    }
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
        // Deletes each interface Qt holds for a cached id; the hash is emptied after, so no id is
        // deleted twice.
        for (QAccessible::Id id : std::as_const(cells_))
            QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }
    // Mutable because cellAt and dropCells are const yet fill and empty the cache; cachedSide_ 0
    // means nothing is cached.
    mutable QHash<int, QAccessible::Id> cells_;
    mutable int cachedSide_ = 0;
};

QAccessibleInterface* boardFactory(const QString& className, QObject* object) {
    // Asked once for each class of the object, from the most derived up: answer the first time only.
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    // Widgets without a marker are left to Qt's other factories.
    return widget && markerOf(widget) ? new BoardAccessible(widget) : nullptr;
}

} // namespace

void setBoardCells(QWidget* view, const BoardCellsSource* source) {
    // Before Qt's generic interfaces and the controls' own, once per process.
    static const bool installed = [] {
        QAccessible::installFactory(boardFactory);
        return true;
    }();
    (void)installed;
    BoardCellsMarker* marker = markerOf(view);
    // A marker is made only the first time; later calls for the same view just swap the source.
    if (!marker) {
        marker = new BoardCellsMarker(view);
        platform::remakeAccessible(view);
    }
    marker->source = source;
}

void announceBoardCell(QWidget* view, QAccessible::Event type, game::Cell cell) {
    const BoardCellsMarker* marker = markerOf(view);
    // Nothing is built or sent unless an assistive client is active and the view has a source.
    if (!QAccessible::isActive() || !marker || !marker->source)
        return;
    const int n = marker->source->boardSide();
    if (cell.row < 0 || cell.col < 0 || cell.row >= n || cell.col >= n)
        return;
    QAccessibleEvent event(view, type);
    // Same numbering as child(): row 3, column 5 on a side of 20 is child 65.
    event.setChild(cell.row * n + cell.col);
    QAccessible::updateAccessibility(&event);
}

} // namespace pictile::forms
