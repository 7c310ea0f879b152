/*
 * Lets a screen reader see four separate text boxes as one table. VersionTableObject parses the
 * boxes' texts into headers and rows on request and turns their show, hide and text changes into
 * accessibility events. TableAccess answers for the whole table and makes a CellAccess when a
 * header or cell is first asked for; a cell holds its position rather than its text and goes back
 * through the table for a new reading. ClientAccess lists the table among the client area's
 * children in place of the columns.
 */
#include "ui/accessible_version_table.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <map>

#include "ui/rich_text_box.h"

namespace tarn {

// The client is made the parent because both directions depend on it: ClientAccess finds the table
// among the client's direct children, and TableAccess::parent() asks for the interface of this
// object's parent.
VersionTableObject::VersionTableObject(QWidget* client, const std::array<RichTextBox*, 4>& columns)
    : QObject(client), columns_(columns) {
    setObjectName(QStringLiteral("versionTable"));
    // The columns show and hide together; the labels column stands for them.
    columns_[1]->installEventFilter(this);
    // Format changes emit contentsChanged too, and filling a column can emit it many times;
    // AnnounceChangedCells() compares texts, so a repeat with the same text sends nothing.
    for (RichTextBox* column : columns_)
        connect(column->document(), &QTextDocument::contentsChanged, this,
                [this] { Announce(QAccessible::NameChanged); });
}

bool VersionTableObject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == columns_[1] && event->type() == QEvent::Show) Announce(QAccessible::ObjectShow);
    if (watched == columns_[1] && event->type() == QEvent::Hide) Announce(QAccessible::ObjectHide);
    // The events are only observed; returning true would keep the column from getting them.
    return false;
}

bool VersionTableObject::IsColumn(const QObject* object) const {
    for (const RichTextBox* column : columns_)
        if (column == object) return true;
    return false;
}

VersionTableReading VersionTableObject::Read() const {
    std::array<std::string, 4> texts;
    for (std::size_t c = 0; c < columns_.size(); ++c) texts[c] = columns_[c]->Text();
    return ReadVersionTable(texts);
}

bool VersionTableObject::Shown() const {
    // isVisible() is also false while a parent is hidden, so the table counts as hidden along with
    // the client area.
    return columns_[1]->isVisible();
}

namespace {

constexpr int kColumns = 4;
constexpr int kHeaderRow = -1;

QRect ScreenRect(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Where a line of a column stands on screen; the whole column where it has no such line.
QRect LineRect(const RichTextBox* box, int line) {
    // A line here is a text block, that is a paragraph; one that wraps on screen still counts
    // once, and its rectangle covers all the wrapped lines.
    const QTextBlock block = box->document()->findBlockByNumber(line);
    if (!block.isValid()) return ScreenRect(box);
    const QRectF place = box->document()->documentLayout()->blockBoundingRect(block);
    const QPoint origin = box->viewport()->mapToGlobal(QPoint(0, 0));
    return place.toAlignedRect().translated(origin);
}

// CellAccess and TableAccess use each other, so the CellAccess methods that call into the table
// are defined further down, once TableAccess is complete.
class TableAccess;

// A cell, or a column header (row -1), read afresh from the columns each time it is asked.
class CellAccess : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    CellAccess(TableAccess* table, int row, int column)
        : table_(table), row_(row), column_(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override {
        return row_ == kHeaderRow ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    int Row() const { return row_; }
    int Column() const { return column_; }
    const TableAccess* Table() const { return table_; }

  private:
    TableCell Read() const;

    TableAccess* table_;
    int row_;
    int column_;
};

class TableAccess : public QAccessibleObject, public QAccessibleTableInterface {
  public:
    explicit TableAccess(VersionTableObject* table) : QAccessibleObject(table), table_(table) {}
    ~TableAccess() override {
        // A cell has no QObject whose end would free its interface, and it points back to this
        // table, so the cells must go when the table goes.
        for (const auto& entry : cells_) QAccessible::deleteAccessibleInterface(entry.second);
    }
    TableAccess(const TableAccess&) = delete;
    TableAccess& operator=(const TableAccess&) = delete;

    VersionTableObject* Source() const { return table_; }
    bool Alive() const { return !table_.isNull(); }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(table_->parent());
    }
    // Children run row by row with the four headers first. Index 9 gives (9 - 4) / 4 = 1 and (9 -
    // 4) % 4 = 1, so row 1, column 1; indexOfChild() turns that back into 4 * (1 + 1) + 1 = 9.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (index < kColumns) return Cell(kHeaderRow, index);
        return Cell((index - kColumns) / kColumns, (index - kColumns) % kColumns);
    }
    int childCount() const override { return kColumns * (1 + rowCount()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const CellAccess*>(child);
        if (!cell || cell->Table() != this) return -1;
        return kColumns * (1 + cell->Row()) + cell->Column();
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QStringLiteral("Versions") : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !table_->Shown();
        return state;
    }
    QRect rect() const override {
        QRect united;
        for (const RichTextBox* column : table_->Columns()) united |= ScreenRect(column);
        return united;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                   : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // Cell() makes whatever position it is given, so the bounds are checked here. The header
        // row is refused as well: it is reached through child() or columnHeaderCells().
        if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns) return nullptr;
        return Cell(row, column);
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override {
        return column >= 0 && column < kColumns
                   ? QString::fromStdString(Read().headers.at(column).text)
                   : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return kColumns; }
    int rowCount() const override { return static_cast<int>(Read().rows.size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    VersionTableReading Read() const { return table_->Read(); }

    // Each cell made so far whose text is no longer the one last told is told again.
    void AnnounceChangedCells() {
        const VersionTableReading reading = Read();
        for (const auto& [key, id] : cells_) {
            // Undoes the key built in Cell(): 9 is row 9 / 4 - 1 = 1, column 1, and 2 is the
            // header (row -1) of column 2.
            const int row = key / kColumns - 1;
            const int column = key % kColumns;
            const std::string* text = nullptr;
            if (row == kHeaderRow)
                text = &reading.headers.at(column).text;
            else if (row < static_cast<int>(reading.rows.size()))
                text = &reading.rows[row].at(column).text;
            // A cell whose row is gone has no text and is passed over; told_ keeps its old text,
            // so if the row returns with the same text nothing is sent.
            if (!text || told_[key] == *text) continue;
            told_[key] = *text;
            QAccessibleEvent event(QAccessible::accessibleInterface(id), QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }

    // Cells are made when first asked for and live as long as the table; one whose row went
    // away reports itself invalid.
    QAccessibleInterface* Cell(int row, int column) const {
        // The header row takes keys 0 to 3 and data row 0 starts at 4, so a key is also the cell's
        // child index.
        const int key = (row + 1) * kColumns + column;
        auto found = cells_.find(key);
        if (found == cells_.end()) {
            auto* cell = new CellAccess(const_cast<TableAccess*>(this), row, column);
            // Registering hands the interface to Qt's cache and only the id is kept here; later
            // calls return the same interface for the same position.
            found = cells_.emplace(key, QAccessible::registerAccessibleInterface(cell)).first;
            // Noted at creation, so the first change afterwards is compared with what the cell
            // read when it was made.
            told_[key] = cell->text(QAccessible::Name).toStdString();
        }
        return QAccessible::accessibleInterface(found->second);
    }

  private:
    QPointer<VersionTableObject> table_;
    mutable std::map<int, QAccessible::Id> cells_;
    mutable std::map<int, std::string> told_;  // the text each cell was last told with
};

TableCell CellAccess::Read() const {
    const VersionTableReading reading = table_->Read();
    if (row_ == kHeaderRow) return reading.headers.at(column_);
    // Rows can go away after a cell was made, so the row is checked against the new reading; a
    // vanished one reads as a default TableCell.
    if (row_ < 0 || row_ >= static_cast<int>(reading.rows.size())) return {};
    return reading.rows[row_].at(column_);
}

bool CellAccess::isValid() const {
    // Alive() must come first, as rowCount() reads through the pointer it tests. A header's row -1
    // is below every count, so headers stay valid even when there are no rows.
    return table_->Alive() && row_ < table_->rowCount();
}

QAccessibleInterface* CellAccess::parent() const {
    return const_cast<TableAccess*>(table_);
}

QAccessibleInterface* CellAccess::table() const {
    return const_cast<TableAccess*>(table_);
}

QString CellAccess::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? QString::fromStdString(Read().text) : QString();
}

QRect CellAccess::rect() const {
    const TableCell cell = Read();
    // A negative column marks a cell with no place on screen; passed on, it would make at() throw.
    if (cell.column < 0) return {};
    return LineRect(table_->Source()->Columns().at(cell.column), cell.line);
}

QAccessible::State CellAccess::state() const {
    QAccessible::State state = table_->state();
    return state;
}

QList<QAccessibleInterface*> CellAccess::columnHeaderCells() const {
    if (row_ == kHeaderRow) return {};
    return {table_->Cell(kHeaderRow, column_)};
}

// childCount(), child() and indexOfChild() all go through Children(), so an index means the same
// thing in each of them while the client's children stay as they are.
class ClientAccess : public QAccessibleWidget {
  public:
    explicit ClientAccess(QWidget* client) : QAccessibleWidget(client, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> children = Children();
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return static_cast<int>(Children().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

  private:
    VersionTableObject* Table() const {
        for (QObject* object : widget()->children())
            if (auto* table = dynamic_cast<VersionTableObject*>(object)) return table;
        return nullptr;
    }
    // The widgets' interfaces in their order, with the table in place of its first column.
    QList<QAccessibleInterface*> Children() const {
        VersionTableObject* table = Table();
        QList<QAccessibleInterface*> children;
        // The base class is named outright: a plain childCount() or child() would reach the
        // overrides above, which call Children() again without end. The index here counts the
        // plain widgets, so ten of them including the four columns come out as seven entries.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (!child) continue;
            if (table && child->object() == table->Columns()[0])
                children.append(QAccessible::queryAccessibleInterface(table));
            else if (!table || !table->IsColumn(child->object()))
                children.append(child);
        }
        return children;
    }
};

}  // namespace

void VersionTableObject::Announce(QAccessible::Event type) {
    if (!QAccessible::isActive()) return;
    if (type == QAccessible::NameChanged) {
        // The query makes the table's interface if there is none yet; a new one has no cells, so
        // no text change is sent until some have been asked for.
        if (auto* table = dynamic_cast<TableAccess*>(QAccessible::queryAccessibleInterface(this)))
            table->AnnounceChangedCells();
        return;
    }
    QAccessibleEvent event(this, type);
    QAccessible::updateAccessibility(&event);
}

// Once the factory returns it, Qt's cache owns the interface, and deleting it deletes the cells it
// made.
QAccessibleInterface* MakeVersionTableAccess(VersionTableObject* table) {
    return new TableAccess(table);
}

QAccessibleInterface* MakeClientAccess(QWidget* client) {
    return new ClientAccess(client);
}

}  // namespace tarn
