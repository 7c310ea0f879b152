#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "resources/resource_ids.h"

namespace tarn {

// Makes the compiled-in resources reachable (the library is static).
void InitUiResources();

// A picture by resource id, rendered from its drawing at its exact size; null for an unknown id.
QPixmap Picture(int id);
QPixmap PictureAt(int id, int width, int height);

QIcon WindowIcon();
// The pointing hand (cursor 222, hot spot (5, 0)).
QCursor HandCursor();

// One frame of the busy bar, drawn at the animation's size.
QImage BusyFrame(const AnimationResource& animation, int frame);

// Registers the bundled font for this process and lets it stand in for the Segoe UI families.
// False when the font data cannot be loaded.
bool RegisterBundledFont();

}  // namespace tarn
