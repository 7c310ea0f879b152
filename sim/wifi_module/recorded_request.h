#pragma once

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

}  // namespace tarn::sim
