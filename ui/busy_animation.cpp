/*
 * Decodes each frame into a pixmap up front, then lets a timer step through them, wrapping at the
 * end; it ticks once Start has been called and the widget is visible.
 */
#include "ui/busy_animation.h"

#include "ui/resources.h"

namespace tarn {

BusyAnimation::BusyAnimation(QWidget* parent, const AnimationResource& animation) : QLabel(parent) {
    frames_.reserve(animation.frames);
    for (int i = 0; i < animation.frames; ++i)
        frames_.push_back(QPixmap::fromImage(BusyFrame(animation, i)));
    // Needs at least one frame: front() on an empty vector is undefined.
    setPixmap(frames_.front());
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    timer_.setInterval(animation.frameMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % frameCount();
        setPixmap(frames_[frame_]);
    });
}

void BusyAnimation::Start() {
    started_ = true;
    if (isVisible()) timer_.start();
}

void BusyAnimation::Stop() {
    started_ = false;
    timer_.stop();
}

void BusyAnimation::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    if (started_) timer_.start();
}

// Leaves started_ set, so the next show resumes from the current frame.
void BusyAnimation::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    timer_.stop();
}

void BusyAnimation::Rewind() {
    frame_ = 0;
    setPixmap(frames_.front());
}

}  // namespace tarn
