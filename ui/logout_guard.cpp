#include "ui/logout_guard.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <utility>

#include "common/log.h"

namespace tarn {

void RefuseLogoutWhile(QGuiApplication& application, std::function<bool()> busy) {
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [busy = std::move(busy)](QSessionManager& manager) {
                         // busy() first: allowsInteraction() asks the session manager for a
                         // turn, which only a refusal needs.
                         if (!busy() || !manager.allowsInteraction()) return;
                         log::Info("logout refused: the speaker's update is running");
                         manager.cancel();
                         manager.release();
                     });
}

}  // namespace tarn
