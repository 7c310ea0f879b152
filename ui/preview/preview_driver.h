#pragma once

#include <QPixmap>
#include <QString>
#include <functional>
#include <string>

#include "catalogue/update_mask.h"
#include "ui/window_wiring.h"
#include "wizard/alerts.h"

namespace tarn {

// Lets the event loop run until `done` holds or `timeoutMs` of real time passed.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs every queued change of the window.
void Settle();

// Shows `page` with `mask` as the coming update's items.
void ShowPreviewPage(WindowWiring& session, WizardPage page, int mask);

// The pictures' usual update: both speakers and the EU Wi-Fi firmware.
inline constexpr int kSpeakersAndWifiEu = kUpdateSpeakers | kUpdateWifiEu;

// Raises an alert of `kind` from another thread as the supervisor would, lets `inspect` look at
// the open dialog, then answers it with `answer` (1 the right-hand button, 2 the left-hand one)
// and waits for the follow-up. False when no dialog appeared.
bool RaisePreviewAlert(WindowWiring& session, AlertKind kind,
                       const std::function<void(AlertDlg&)>& inspect, int answer);

// The window with any open alert drawn over it at its place.
QPixmap GrabWindow(WindowWiring& session);

// Takes a picture of every page and alert kind in both layouts and hands each to `take` with
// its name (e.g. "normal-page08-updates", "large-alert05"). With `still`, the busy bar stands
// at its first frame, so that two runs give the same pictures.
void ForEachScreenshot(const std::function<void(const QString&, const QPixmap&)>& take,
                       bool still = false);

// Writes PNGs of every page and alert kind in both layouts into `folder`; returns how many.
int WriteScreenshots(const std::string& folder);

}  // namespace tarn
