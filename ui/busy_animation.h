#pragma once

#include <QLabel>
#include <QTimer>
#include <vector>

#include "resources/resource_ids.h"

namespace tarn {

// The busy bar of pages 6 and 7: its frames at their fixed interval, from start to close. The
// timer runs only while the bar is shown: a hidden bar wakes nobody up.
class BusyAnimation : public QLabel {
  public:
    BusyAnimation(QWidget* parent, const AnimationResource& animation);

    void Start();
    void Stop();
    // Shows the first frame again (pictures taken for comparison must not depend on time).
    void Rewind();
    int frameCount() const { return static_cast<int>(frames_.size()); }
    int frameInterval() const { return timer_.interval(); }
    int currentFrame() const { return frame_; }
    // Frames are being changed now (started and shown).
    bool animating() const { return timer_.isActive(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    std::vector<QPixmap> frames_;
    QTimer timer_;
    bool started_ = false;
    int frame_ = 0;
};

}  // namespace tarn
