#pragma once

#include <httplib.h>

#include "sim/wifi_module/recorded_request.h"

namespace tarn::sim {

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
