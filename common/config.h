#pragma once

#include <string>
#include <vector>

namespace tarn {

// The values the system leaves as settings. Defaults sit on reserved example domains; a JSON
// config file and command-line options replace them (app/config_file.h).
struct Config {
    std::string manifestUrl = "http://content.example.com/UPfile/tarnwRemoteLink4.json";
    // Ed25519 public keys (base64 of their 32 bytes). When there is one, a manifest is taken
    // only with a valid detached signature by one of them at its address + ".sig".
    std::vector<std::string> manifestPublicKeys;
    std::string productPage = "https://www.example.com/tarn-wireless";
    std::string supportPage = "https://www.example.com/product-support";
    std::string supportEmail = "support@example.com";
    std::string supportShortAddress = "www.example.com/support";
    // name=value of the fixed Cookie header sent to the Wi-Fi module.
    std::string cookie = "tarn_tid=TW1.1.0000000000.0000000000";
    int wifiModulePort = 80;
    // An absolute firmware folder (--firmware-dir) to read the manifest and the files from in
    // place of the server; empty for the server. Not a settings-file key.
    std::string firmwareDir;
    // A connection not made within this time fails as a time-out.
    int httpConnectTimeoutMs = 10000;
    // A transfer that receives nothing for this long fails as a time-out.
    int httpStallTimeoutMs = 30000;
    // The longest a manifest fetch may take, however steadily bytes trickle in. A firmware
    // file gets this plus the time its announced size needs at a slow line's rate.
    int httpTransferTimeoutMs = 60000;
    // The longest one request to the Wi-Fi module may take; its pages are small and on the
    // local network. An upload gets this plus the time its size needs on a slow LAN.
    int httpPageTimeoutMs = 15000;
};

}  // namespace tarn
