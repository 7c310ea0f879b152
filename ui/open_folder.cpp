/*
 * Tries the desktop portal first and falls back to xdg-open on the parent folder; an empty result
 * means success, otherwise it joins the reasons of both.
 */
#include "ui/open_folder.h"

#include <QProcess>
#include <filesystem>

#include "common/log.h"
#include "common/portal_open_folder.h"

namespace tarn {

std::optional<std::string> ShowFolderOf(const std::string& file) {
    const auto portalRefused = OpenFolderThroughPortal(file);
    if (!portalRefused) {
        log::Info("the folder of {} was shown through the desktop portal", file);
        return std::nullopt;
    }
    // The folder is one argument of its own: no shell reads the path.
    const std::string folder = std::filesystem::path(file).parent_path().string();
    // Success here means only that the program started; whether a file manager then appears is not
    // known.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(folder)})) {
        log::Info("the folder {} was opened with xdg-open ({})", folder, *portalRefused);
        return std::nullopt;
    }
    const std::string why = *portalRefused + ", and xdg-open could not be started";
    log::Warn("the folder {} could not be opened: {}", folder, why);
    return why;
}

}  // namespace tarn
