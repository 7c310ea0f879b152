#include "ui/drop_down_list.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "ui/pixel_lines.h"
#include "ui/window_fonts.h"

namespace tarn {
namespace {

constexpr int kFieldFrame = 6;  // the field's border around its measured height
// As many entries as the desktop's own drop-down lists show at least, whatever their height.
constexpr int kMinVisibleItems = 30;

class ItemDelegate : public QStyledItemDelegate {
  public:
    // Font and height are copied here, so a later change to the list's font does not reach the
    // rows.
    ItemDelegate(QObject* parent, const QFont& font, int height)
        : QStyledItemDelegate(parent), font_(font), height_(height) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A selected row turns grey only while the view has focus; hovering greys a row
        // regardless.
        const bool focusedSelection =
            (option.state & QStyle::State_Selected) && (option.state & QStyle::State_HasFocus);
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->fillRect(option.rect,
                          focusedSelection || hovered ? QColor(200, 200, 200) : QColor(Qt::white));
        painter->setPen(Qt::black);
        painter->setFont(font_);
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
    }
    // The width still comes from the stock delegate; only the height is fixed, which ListHeight
    // relies on when it multiplies rows by ListItemHeight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

  private:
    QFont font_;
    int height_;
};

}  // namespace

DropDownList::DropDownList(QWidget* parent, bool largeScreen, bool ownerDrawn)
    : QComboBox(parent), largeScreen_(largeScreen), ownerDrawn_(ownerDrawn) {
    // Reached with Tab; a click opens the list without leaving a focus frame behind.
    setFocusPolicy(Qt::TabFocus);
    view()->installEventFilter(this);
    if (ownerDrawn_) {
        itemFont_ = MakeFont("Segoe UI", 500, largeScreen ? 22 : 15);
        setFont(itemFont_);
        setItemDelegate(new ItemDelegate(this, itemFont_, ListItemHeight()));
    }
}

int DropDownList::SelectionFieldHeight() const {
    return largeScreen_ ? 40 : 24;
}

int DropDownList::ListItemHeight() const {
    return largeScreen_ ? 30 : 20;
}

void DropDownList::Place(const QRect& rect) {
    placed_ = rect;
    if (!ownerDrawn_) {
        setGeometry(rect);
        return;
    }
    const int field = std::min(rect.height(), SelectionFieldHeight() + kFieldFrame);
    setGeometry(rect.x(), rect.y(), rect.width(), field);
    const int listRoom = rect.height() - field;
    setMaxVisibleItems(std::max(kMinVisibleItems, listRoom / ListItemHeight()));
}

QRect DropDownList::TextRect() const {
    // The arrow takes a square of the field's inner height at its right end.
    const int arrowWidth = height() - kFieldFrame;
    // A field 300 wide and 30 high gives the arrow 24 pixels, so the text runs from x 3 to 275
    // inclusive.
    return rect().adjusted(3, 0, -arrowWidth, 0);
}

int DropDownList::ListHeight() const {
    return std::min(count(), maxVisibleItems()) * ListItemHeight();
}

void DropDownList::showPopup() {
    // The base call comes first: it shows the popup and lays it out, and the measurements below
    // depend on that.
    QComboBox::showPopup();
    if (!ownerDrawn_) return;
    // The list drops below its field, as wide as the field, each item at its measured height,
    // instead of standing over the field around the current item.
    QWidget* popup = view()->window();
    // What the popup adds around its rows, such as borders, is kept on top of the row heights so
    // that the last row is not cut.
    const int frame = popup->height() - view()->viewport()->height();
    popup->setGeometry(
        QRect(mapToGlobal(QPoint(0, height())), QSize(width(), ListHeight() + std::max(0, frame))));
}

void DropDownList::keyPressEvent(QKeyEvent* event) {
    if (focusCue_.RevealOn(*this, *event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The choice is made in the open list, where every entry can be seen (and where
            // the region picker asks its question first), not blindly in the closed field.
            showPopup();
            event->accept();
            return;
        default:
            QComboBox::keyPressEvent(event);
    }
}

bool DropDownList::eventFilter(QObject* watched, QEvent* event) {
    // Space inside the open list takes the entry under the keyboard, as Enter does.
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(view(), &enter);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void DropDownList::paintEvent(QPaintEvent* event) {
    if (!ownerDrawn_) {
        QComboBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    FillOutline(painter, rect(), QColor(122, 122, 122));
    const QRect textRect = TextRect();
    const int arrowWidth = width() - textRect.right() - 1;
    painter.setPen(Qt::black);
    painter.setFont(itemFont_);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     currentText());
    // The drop-down arrow.
    const QPointF centre(width() - arrowWidth / 2.0, height() / 2.0);
    const double s = height() / 8.0;
    const QPointF arrow[3] = {centre + QPointF(-s, -s / 2), centre + QPointF(s, -s / 2),
                              centre + QPointF(0, s / 2)};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(80, 80, 80));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(arrow, 3);
    focusCue_.Draw(*this, painter, rect());
}

}  // namespace tarn
