#include "sim/content_server/content_server.h"

#include <algorithm>
#include <functional>

#include <httplib.h>
#include <json/json.h>

#include "catalogue/sha256.h"
#include "sim/content_server/ed25519_signer.h"
#include "sim/content_server/self_signed_certificate.h"

namespace tarn::sim {
namespace {

// Both the unit of the manifest's derived sizes and the amount a slow transfer sends at a time.
constexpr std::size_t kPiece = 1024;
constexpr auto kStallLimit = std::chrono::minutes(2);

const char* kHtml404 =
    "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";
const char* kHtml500 =
    "<html><head><title>500 Internal Server Error</title></head>"
    "<body><h1>Internal Server Error</h1></body></html>\n";

using Generator = std::function<char(std::size_t offset)>;

// Sleeps in short slices so that a stopping server is never kept waiting.
bool PauseUnlessStopping(std::chrono::milliseconds pause, const std::atomic<bool>& stopping) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (!stopping) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        // The last slice is cut to the time left: a 25 ms pause sleeps about 10, 10 and 5 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(10)));
    }
    return false;
}

}  // namespace

ContentServer::ContentServer(ContentOptions options) : options_(std::move(options)) {}

ContentServer::~ContentServer() {
    Stop();
}

// Depends on nothing but its two arguments, so a file can be produced from any offset and comes
// out the same each time.
char ContentServer::FileByte(int index, std::size_t offset) {
    // A cheap mix so that neighbouring bytes, blocks and items all differ.
    std::uint32_t x = static_cast<std::uint32_t>(offset) * 2654435761u;
    x ^=
        static_cast<std::uint32_t>(offset >> 10) * 40503u + static_cast<std::uint32_t>(index) * 97u;
    // Within a block the low byte of the product would repeat every 256 bytes; bits 13 to 20 have
    // a longer period.
    return static_cast<char>((x >> 13) & 0xFF);
}

std::string ContentServer::BaseUrl() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// The enum value serves as an index, so kFirmwareItems must list the items in enum order.
std::string ContentServer::FilePath(FirmwareItem item) const {
    return std::string("/firmware/") + kFirmwareItems[static_cast<int>(item)].manifestKey + ".bin";
}

std::string ContentServer::FileBytes(FirmwareItem item) const {
    const int index = static_cast<int>(item);
    std::string bytes(options_.items[index].bytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = FileByte(index, i);
    return bytes;
}

std::string ContentServer::PublicKeyBase64() const {
    return signer_ ? signer_->PublicKeyBase64() : std::string();
}

std::string ContentServer::ManifestText() const {
    return ManifestFor(ContentFault::None);
}

// Three faults change the text here: WrongTypes, ArrayRoot and MalformedJson. With the others the
// manifest is built as usual.
std::string ContentServer::ManifestFor(ContentFault fault) const {
    Json::Value root(Json::objectValue);
    for (int i = 0; i < kFirmwareItemCount; ++i) {
        const ContentItem& item = options_.items[i];
        if (!item.offered) continue;
        const FirmwareItem id = kFirmwareItems[i].item;
        // A negative sizeBlocks asks for the real size, rounded up: 2500 bytes give (2500 + 1023)
        // / 1024 = 3 blocks.
        const int blocks = item.sizeBlocks >= 0
                               ? item.sizeBlocks
                               : static_cast<int>((item.bytes + kPiece - 1) / kPiece);
        Json::Value entry(Json::objectValue);
        // The result is still valid JSON, so it gets past a parser and reaches the client's own
        // type checks.
        if (fault == ContentFault::WrongTypes) {
            entry["version"] = std::to_string(item.versionCode);
            entry["size"]["blocks"] = blocks;
            entry["url"] = 42;
        } else {
            entry["version"] = item.versionCode;
            entry["size"] = blocks;
            entry["url"] = FileUrl(id);
        }
        if (item.sha != ContentItem::Sha::None) {
            std::string hash = Sha256::Of(FileBytes(id));
            // Replaces one character with a different one and keeps the length, so the hash still
            // looks well formed but no longer fits the file.
            if (item.sha == ContentItem::Sha::Wrong) hash[0] = hash[0] == '0' ? '1' : '0';
            entry["sha256"] = hash;
        }
        root[kFirmwareItems[i].manifestKey] = entry;
    }
    if (fault == ContentFault::ArrayRoot) {
        Json::Value array(Json::arrayValue);
        array.append(root);
        root = array;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    std::string text = Json::writeString(writer, root) + "\n";
    // The closing brace or bracket of the root lies in the second half, so the remainder cannot
    // parse.
    if (fault == ContentFault::MalformedJson) text = text.substr(0, text.size() / 2);
    return text;
}

// Applies from the next request on; a transfer already running keeps the fault it started with.
// The path "*" covers paths without an entry of their own.
void ContentServer::SetFault(ContentFault fault, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[path] = fault;
}

void ContentServer::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::vector<ContentServer::Request> ContentServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// An exact entry wins over "*", even when it is None: with "*" set to Slow, a path set to None is
// served normally.
ContentFault ContentServer::FaultFor(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = faults_.find(path); it != faults_.end()) return it->second;
    if (auto it = faults_.find("*"); it != faults_.end()) return it->second;
    return ContentFault::None;
}

void ContentServer::Setup() {
    server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back({req.path, req.get_header_value("Cache-Control")});
        }
        const ContentFault fault = FaultFor(req.path);
        switch (fault) {
            case ContentFault::ToolExpired:
                res.set_content("Tool Expired.", "text/plain");
                return;
            case ContentFault::NotFound:
                res.status = 404;
                res.set_content(kHtml404, "text/html");
                return;
            case ContentFault::ServerError:
                res.status = 500;
                res.set_content(kHtml500, "text/html");
                return;
            default:
                break;
        }

        std::size_t length = 0;
        Generator generate;
        std::string contentType = "application/octet-stream";
        if (signer_ && req.path == std::string(kManifestPath) + ".sig") {
            // The signature of the manifest as it is served now, faults and all.
            const std::string message = fault == ContentFault::WrongSignature
                                            ? ManifestText() + " "
                                            : ManifestFor(FaultFor(kManifestPath));
            res.set_content(signer_->SignBase64(message) + "\n", "text/plain");
            return;
        }
        if (req.path == kManifestPath) {
            auto text = std::make_shared<std::string>(ManifestFor(fault));
            length = text->size();
            generate = [text](std::size_t offset) { return (*text)[offset]; };
            contentType = "application/json";
        } else {
            int index = -1;
            for (int i = 0; i < kFirmwareItemCount; ++i)
                if (req.path == FilePath(kFirmwareItems[i].item) && options_.items[i].offered)
                    index = i;
            if (index < 0) {
                res.status = 404;
                res.set_content(kHtml404, "text/html");
                return;
            }
            length = options_.items[index].bytes;
            generate = [index](std::size_t offset) { return FileByte(index, offset); };
        }

        const std::size_t cutAt = length / 2;
        const std::size_t stallAt = std::min(kPiece, length / 2);
        res.set_content_provider(
            length, contentType,
            [this, fault, length, cutAt, stallAt, generate](std::size_t offset, std::size_t,
                                                            httplib::DataSink& sink) {
                if (stopping_) return false;
                std::size_t end = std::min(length, offset + 64 * kPiece);
                switch (fault) {
                    case ContentFault::CutOff:
                        if (offset >= cutAt) return false;  // closes the connection
                        end = std::min(end, cutAt);
                        break;
                    case ContentFault::Stall:
                        if (offset >= stallAt) {
                            PauseUnlessStopping(
                                std::chrono::duration_cast<std::chrono::milliseconds>(kStallLimit),
                                stopping_);
                            return false;
                        }
                        end = std::min(end, stallAt);
                        break;
                    case ContentFault::Slow:
                        if (offset > 0 && !PauseUnlessStopping(options_.slowPause, stopping_))
                            return false;
                        end = std::min(length, offset + kPiece);
                        break;
                    default:
                        break;
                }
                std::string piece(end - offset, '\0');
                for (std::size_t i = offset; i < end; ++i) piece[i - offset] = generate(i);
                return sink.write(piece.data(), piece.size());
            });
    });
}

bool ContentServer::Start(int port) {
    if (server_) return true;
    stopping_ = false;
    if (options_.tls) {
        SelfSignedCertificate cert = MakeSelfSignedCertificate();
        if (!cert.certificate) return false;
        certificatePem_ = cert.pem;
        server_ = std::make_unique<httplib::SSLServer>(cert.certificate.get(), cert.key.get());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (options_.signManifest && !signer_) {
        signer_ = std::make_unique<Ed25519Signer>();
        if (!signer_->Ok()) return false;
    }
    Setup();
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) {
        server_.reset();
        port_ = 0;
        return false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The socket already accepts connections; wait for the loop so that Stop() reaches it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The flag goes up first so that paused transfers return and the join does not wait for them. The
// server object is released after the join because the thread uses it until then. A second call
// does nothing, which lets the destructor call it too.
void ContentServer::Stop() {
    if (!server_) return;
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace tarn::sim
