#pragma once

#include <QComboBox>

#include "ui/focus_cue.h"

namespace tarn {

// A drop-down list whose items are drawn by the class: white, or light grey for the focused
// selection, black text. The control's own height is its selection field; a taller rectangle
// gives the list room instead.
class DropDownList : public QComboBox {
  public:
    enum class ItemHeight { Variable, Fixed };
    DropDownList(QWidget* parent, bool largeScreen, bool ownerDrawn);

    // The window reads and sets it; the class never does.
    int keepCompact = 1;

    // Measure rules: the selection field and every list item.
    int SelectionFieldHeight() const;
    int ListItemHeight() const;

    // Places the control in `rect` (pixels): the field at its top, the rest for the list.
    void Place(const QRect& rect);
    QRect placedRect() const { return placed_; }

    // The font of the items and of the field, and where the field writes the chosen entry.
    const QFont& ItemFont() const { return itemFont_; }
    QRect TextRect() const;
    // The open list's height: the measured item height for each item it shows at once. It
    // shows every entry, up to thirty, and more where the placed rectangle has room for them.
    int ListHeight() const;

    void showPopup() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FocusCue focusCue_;
    bool largeScreen_;
    bool ownerDrawn_;
    QFont itemFont_;  // the class's own font: items and the selection field are drawn with it
    QRect placed_;
};

}  // namespace tarn
