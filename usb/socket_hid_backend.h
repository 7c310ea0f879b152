#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usb/hid_backend.h"

namespace tarn {

// HID interfaces emulated over Unix-domain SOCK_SEQPACKET connections. An emulator plugs in by
// connecting (or being attached through a socketpair) and sending a 4-byte hello: vendor id and
// product id, little-endian 16-bit each. Then every datagram is one report with byte 0 = report
// id, in both directions. Closing the connection is a removal; a new connection an arrival.
class SocketHidBackend : public HidBackend {
  public:
    SocketHidBackend();
    ~SocketHidBackend() override;

    // Listens on `path` (a stale socket there is replaced; any other file is refused). The
    // socket is made accessible to this user only. Returns an error text, or "" on success.
    std::string Listen(const std::string& path);
    // Takes one end of a connected SOCK_SEQPACKET pair as a device that is plugging in.
    void Attach(int fd);

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidConnection> Open(const HidInterfaceInfo& info) override;
    bool StartMonitor(ChangeHandler handler) override;
    void StopMonitor() override;

  private:
    struct Device;
    // What one pass of the monitor waits on: the wake pipe, the listening socket while more
    // connections may come, each device (its hello, then its hang-up), and until when.
    struct Watch {
        std::vector<pollfd> polls;
        std::vector<std::shared_ptr<Device>> devices;  // polls[first device...] in order
        bool listening = false;
        int timeoutMs = -1;
    };
    void MonitorLoop();
    Watch WhatToWatch(std::chrono::steady_clock::time_point acceptAgainAt);
    void AcceptConnection(int listenFd, std::chrono::steady_clock::time_point& acceptAgainAt);
    // Reads the hellos that came and drops the connections that ended or never said hello;
    // the arrivals and removals to tell are added to `events`.
    void LookAtDevices(const Watch& watch, std::size_t first, std::vector<int>& events);
    void Notify(int eventCode);
    void Wake();

    std::mutex mutex_;  // devices_, listenFd_, nextId_
    std::vector<std::shared_ptr<Device>> devices_;
    int listenFd_ = -1;
    std::string listenPath_;
    int nextId_ = 0;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::mutex handlerMutex_;  // held while the handler runs
    ChangeHandler handler_;
    std::thread monitor_;
};

}  // namespace tarn
