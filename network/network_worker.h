#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "network/wifi_updater.h"

namespace tarn {

// The one background thread that does all network work: each pass it runs what the request
// flags of the updater ask for (discovery, priming the ARP table, a ping, the Wi-Fi update)
// and checks whether the module is back after its reboot, then pauses 100 ms.
class NetworkWorker {
  public:
    explicit NetworkWorker(CWifiUpdater& updater) : updater_(updater) {}
    ~NetworkWorker() { Stop(); }
    NetworkWorker(const NetworkWorker&) = delete;
    NetworkWorker& operator=(const NetworkWorker&) = delete;

    void Start();

    // Clears `running`, cancels the request in progress and joins the thread. Returns false
    // when the thread needed longer than `bound` (real time) to end.
    bool Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));

    bool Running() const { return thread_.joinable(); }

    // One pass without its closing pause.
    static void RunPass(CWifiUpdater& updater);

  private:
    void Loop();

    CWifiUpdater& updater_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
};

}  // namespace tarn
