// tarn-update download DIR: the manifest and every firmware file it lists, saved for places
// without internet and for handing over a known-good set. Everything goes to a staging folder
// beside DIR first, which takes DIR's name only once each file is in and checked: DIR is
// there whole or not at all.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>

#include "app/commands.h"
#include "catalogue/firmware_downloader.h"
#include "catalogue/firmware_folder.h"
#include "catalogue/sha256.h"
#include "common/log.h"
#include "common/stop_signals.h"
#include "common/terminal_text.h"
#include "sim/content_server/content_server.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// DIR may be new, or an empty folder; never one with something in it.
std::optional<std::string> TargetProblem(const std::string& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (!fs::exists(status)) return std::nullopt;
    if (!fs::is_directory(status)) return target + ": exists and is not a folder";
    if (!fs::is_empty(target, error)) return target + ": the folder is not empty";
    return std::nullopt;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

std::string FileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Sha256 sha;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        sha.Update(buffer, static_cast<std::size_t>(in.gcount()));
    return sha.HexDigest();
}

// What failed, told and logged; the staging folder goes.
int Stop(const RunContext& context, const std::string& staging, const std::string& why) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    Refuse(context, why);
    return kExitFailed;
}

}  // namespace

int RunDownloadCommand(const RunContext& context) {
    std::string target = context.args.operands.front();
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (auto problem = TargetProblem(target)) {
        Refuse(context, *problem + "; nothing was saved");
        return kExitFailed;
    }
    if (!context.config.firmwareDir.empty()) {
        Refuse(context, "download saves from the server; --firmware-dir cannot be used with it");
        return kExitUsage;
    }
    const std::string staging = target + ".partial-" + std::to_string(getpid());
    std::error_code error;
    fs::remove_all(staging, error);
    if (!fs::create_directories(staging, error))
        return Stop(context, staging, staging + ": " + error.message());

    // With --demo the built-in content server is the source, signed with its own key.
    Config config = context.config;
    std::unique_ptr<sim::ContentServer> demoServer;
    if (context.args.Has("--demo")) {
        sim::ContentOptions options;
        options.signManifest = true;
        demoServer = std::make_unique<sim::ContentServer>(options);
        if (!demoServer->Start())
            return Stop(context, staging, "the built-in content server cannot listen on 127.0.0.1");
        config.manifestUrl = demoServer->ManifestUrl();
        config.manifestPublicKeys = {demoServer->PublicKeyBase64()};
    }

    CatchStopSignals();
    CFirmwareDownloader downloader(config, staging + "/");
    downloader.AbortWhen(&StopSignal());
    const std::string& url = config.manifestUrl;
    context.out << "Manifest: " << EscapeControlChars(url) << "\n";
    downloader.FetchManifest(url);
    if (StopSignal().load() != 0) return Stop(context, staging, "interrupted; nothing was saved");
    if (downloader.valid.load() != 1) {
        const std::string why = downloader.LastFailure();
        return Stop(context, staging,
                    "no valid firmware manifest from " + url + (why.empty() ? "" : ": " + why) +
                        "; nothing was saved");
    }

    std::map<std::string, std::string> sums;
    int saved = 0;
    for (const FirmwareItemInfo& info : kFirmwareItems) {
        const int slot = ItemSlot(info.item);
        if (downloader.url[slot].empty()) continue;  // not offered
        const std::string name = FolderFileName(info.item);
        const std::string path = staging + "/" + name;
        context.out << "  " << name << " (" << downloader.size[slot].load() << " KiB) ... "
                    << std::flush;
        const std::uint8_t result = downloader.DownloadUrlToFile(
            downloader.url[slot], path, downloader.sha256[slot], downloader.size[slot].load());
        if (result != kDownloadComplete) {
            context.out << "failed\n";
            if (StopSignal().load() != 0)
                return Stop(context, staging, "interrupted; nothing was saved");
            return Stop(context, staging,
                        name + " could not be downloaded: " + downloader.LastFailure() +
                            "; nothing was saved");
        }
        // Made private by the downloader; a folder to hand over is readable by others.
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        error);
        sums[name] = FileDigest(path);
        context.out << "checked\n";
        ++saved;
    }

    // The manifest as the server sent it, so that its signature still holds.
    const std::string manifestPath = staging + "/" + kFolderManifestName;
    fs::rename(downloader.ManifestPath(), manifestPath, error);
    const std::string signature = downloader.VerifiedSignature();
    const bool written =
        !error &&
        (signature.empty() || WriteWhole(staging + "/" + kFolderSignatureName, signature)) &&
        WriteWhole(staging + "/" + kFolderChecksumsName, FormatChecksums(sums));
    if (!written) return Stop(context, staging, staging + ": the folder could not be written");
    ::sync();
    fs::remove(target, error);  // an empty folder of that name gives way
    fs::rename(staging, target, error);
    if (error) return Stop(context, staging, target + ": " + error.message());
    log::Info("download: {} firmware files and the manifest saved to {}", saved, target);
    context.out << "Saved the manifest and " << saved << " firmware files to " << target
                << ". Use it with --firmware-dir " << target << "\n";
    return kExitOk;
}

}  // namespace tarn
