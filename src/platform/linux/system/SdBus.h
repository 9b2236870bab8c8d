// SPDX-License-Identifier: MIT
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>

namespace wakecup::linux_backend {

// One private bus connection, opened per use so that any thread may make blocking calls.
struct SdBusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using SdBus = std::unique_ptr<sd_bus, SdBusCloser>;

struct SdBusMessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using SdBusMessage = std::unique_ptr<sd_bus_message, SdBusMessageUnref>;

// Frees the error on every path.
class SdBusError {
  public:
    SdBusError() = default;
    SdBusError(const SdBusError&) = delete;
    SdBusError& operator=(const SdBusError&) = delete;
    ~SdBusError() { sd_bus_error_free(&error_); }
    sd_bus_error* get() { return &error_; }

  private:
    sd_bus_error error_{};  // SD_BUS_ERROR_NULL, without its C compound literal
};

// Calls give up after 5 s, so a stuck service cannot hold the lid commands' queue for long.
inline constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

inline SdBus openSystemBus() {
    sd_bus* raw = nullptr;
    SdBus bus(sd_bus_open_system(&raw) >= 0 ? raw : nullptr);
    if (bus) {
        sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutMicroseconds);
    }
    return bus;
}

inline SdBus openSessionBus() {
    sd_bus* raw = nullptr;
    SdBus bus(sd_bus_open_user(&raw) >= 0 ? raw : nullptr);
    if (bus) {
        sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutMicroseconds);
    }
    return bus;
}

}  // namespace wakecup::linux_backend
