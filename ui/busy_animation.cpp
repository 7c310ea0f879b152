#include "ui/busy_animation.h"

#include "ui/resources.h"

namespace tarn {

BusyAnimation::BusyAnimation(QWidget* parent, const AnimationResource& animation) : QLabel(parent) {
    frames_.reserve(animation.frames);
    for (int i = 0; i < animation.frames; ++i)
        frames_.push_back(QPixmap::fromImage(BusyFrame(animation, i)));
    setPixmap(frames_.front());
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    timer_.setInterval(animation.frameMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % frameCount();
        setPixmap(frames_[frame_]);
    });
}

void BusyAnimation::Start() {
    timer_.start();
}

void BusyAnimation::Stop() {
    timer_.stop();
}

void BusyAnimation::Rewind() {
    frame_ = 0;
    setPixmap(frames_.front());
}

}  // namespace tarn
