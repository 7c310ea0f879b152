#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/firmware_manifest.h"

namespace tarn {

// A firmware folder for places without internet, as `tarn-update download DIR` makes it: the
// manifest as the server sent it (and its signature when one was checked), every firmware
// file it lists under its item's key, and the SHA256SUMS of those files (the layout of
// sha256sum, so `sha256sum -c SHA256SUMS` checks the folder by hand too).
inline constexpr const char* kFolderManifestName = "manifest.json";
inline constexpr const char* kFolderSignatureName = "manifest.json.sig";
inline constexpr const char* kFolderChecksumsName = "SHA256SUMS";
inline constexpr std::size_t kMaxChecksumsFileBytes = 64 * 1024;

// "MCU_FW.bin": where an item's file lies in the folder.
std::string FolderFileName(FirmwareItem item);

// A file:// address of an absolute path, each of its characters outside the unreserved ones
// percent-encoded.
std::string FileUrlOf(const std::string& absolutePath);

// SHA256SUMS lines "<64 lower-case hex>  <name>" (or " *<name>"). Nothing, with the reason in
// `why`, for a line of another form, a name given twice or a name with a slash.
std::optional<std::map<std::string, std::string>> ReadChecksums(std::string_view text,
                                                                std::string& why);
std::string FormatChecksums(const std::map<std::string, std::string>& sums);

// Checks the folder `dir` (absolute) against the manifest read from it: every item it offers
// (an address given) has its file, of the announced size, with the digest SHA256SUMS gives and
// the manifest's own where it has one. Then points each item's address at its file and its
// digest at SHA256SUMS', so the copy into the working folder is checked once more. Returns
// why the folder is refused, or nothing.
std::optional<std::string> TakeFirmwareFolder(const std::string& dir, FirmwareManifest& manifest);

}  // namespace tarn
