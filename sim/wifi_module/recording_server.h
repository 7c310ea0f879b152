#pragma once

#include <httplib.h>

#include <string>
#include <vector>

namespace tarn::sim {

// One request as it reached the server: header lines in the order received, body bytes as
// sent (before any decoding).
struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::string> headerLines;
    std::string body;

    // The first header line with this name (case-insensitive), or nothing.
    const std::string* Header(const std::string& name) const;
};

// An HTTP server that keeps the raw bytes of each request, so handlers can see the header
// lines in their original order and spelling.
class RecordingServer : public httplib::Server {
  public:
    // The raw request being handled on the calling thread, or an empty record outside one.
    static RecordedRequest CurrentRaw();

  private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace tarn::sim
