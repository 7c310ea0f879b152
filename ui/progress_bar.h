#pragma once

#include <QColor>
#include <QWidget>

namespace tarn {

// The thin progress bar: a row gradient that lightens to the middle and darkens below it; no
// text. A screen reader is told each new position.
class ProgressBar : public QWidget {
  public:
    explicit ProgressBar(QWidget* parent);

    QColor barColour{149, 209, 250};
    QColor backColour{248, 248, 255};

    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int pos() const { return pos_; }
    int lower() const { return lower_; }
    int upper() const { return upper_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int lower_ = 0;
    int upper_ = 100;
    int pos_ = 0;
};

}  // namespace tarn
