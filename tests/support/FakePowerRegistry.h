// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PowerRegistry.h"

namespace wakecup::testing {

// A registry with one root-domain service whose lid property the test sets, and which records
// every handle it hands out and gets back. Messages are delivered by `send` on the caller's
// thread (the test's main thread), through live registrations only.
class FakePowerRegistry final : public platform::PowerRegistry {
  public:
    // Holds a reference to the registry and counts its own destruction there, so the registry must
    // outlive each port it hands out.
    class Port final : public platform::NotificationPort {
      public:
        explicit Port(FakePowerRegistry& registry) : registry_(registry) {}
        ~Port() override { ++registry_.portsDestroyed; }
        void setDispatchQueue(std::shared_ptr<platform::MainQueue> queue) override {
            dispatchQueue = std::move(queue);
        }
        std::shared_ptr<platform::MainQueue> dispatchQueue;

      private:
        FakePowerRegistry& registry_;
    };

    platform::RegistryHandle copyMatchingService(std::string_view className) override {
        matchRequests.push_back(std::string(className));
        // 0 stands for "no service". Real handles count up from 100, so they do not collide with
        // it.
        if (!hasRootDomain || className != platform::kRootDomainClass) {
            return 0;
        }
        // Services and notifications draw from the same counter, so a first match gets 100 and a
        // subscription after it 101. Each successful match gives a new handle that has to be
        // released separately.
        auto handle = nextHandle++;
        live[handle] = "service";
        return handle;
    }
    std::optional<platform::RegistryValue> createProperty(platform::RegistryHandle service,
                                                          std::string_view key) override {
        // Noted before the checks, so a read through a released handle is visible to the test even
        // though it yields nothing.
        propertyReads.push_back({service, std::string(key)});
        if (live.count(service) == 0 || key != platform::kClamshellStateKey) {
            return std::nullopt;
        }
        return lidProperty;
    }
    // Takes both kinds of handle; for a notification it also ends delivery. Erasing an unknown
    // handle does nothing, but releases still lists it, so a double release can be detected.
    void releaseObject(platform::RegistryHandle object) override {
        releases.push_back(object);
        live.erase(object);
        registrations.erase(object);
    }
    std::unique_ptr<platform::NotificationPort> createNotificationPort() override {
        // Counts requests, including refused ones, so it can exceed the number of ports created.
        ++portsRequested;
        if (refusePort) {
            return nullptr;
        }
        auto port = std::make_unique<Port>(*this);
        // Only a borrowed pointer: the caller owns the port, and lastPort is not reset when that
        // port is destroyed.
        lastPort = port.get();
        return port;
    }
    platform::RegistryReturn addInterestNotification(
        platform::NotificationPort& port, platform::RegistryHandle service,
        std::string_view interestType, platform::InterestCallback callback,
        platform::RegistryHandle& notification) override {
        // Recorded even when the subscription is refused. In that case no handle is created and
        // the caller's notification variable keeps its old value.
        subscriptions.push_back({service, std::string(interestType), &port});
        if (refuseSubscription) {
            return platform::kRegistryError;
        }
        auto handle = nextHandle++;
        live[handle] = "notification";
        registrations[handle] = std::move(callback);
        notification = handle;
        return platform::kRegistrySuccess;
    }

    // Delivers a message to every live registration.
    void send(std::uint32_t messageType, std::uintptr_t argument = 0) {
        auto current = registrations;  // a callback may release its own registration
        for (auto& [handle, callback] : current) {
            // Looks in the live map, not the copy: if the callback for 101 releases 102, then 102
            // is skipped. The copy also keeps a callback alive while it releases itself, and a
            // registration added during the loop waits for the next send().
            if (registrations.count(handle) != 0) {
                callback(messageType, argument);
            }
        }
    }
    void setLidClosed(bool closed) { lidProperty = platform::RegistryValue(closed); }
    // Handles given out and not yet given back.
    std::size_t liveHandleCount() const { return live.size(); }

    struct PropertyRead {
        platform::RegistryHandle service;
        std::string key;
    };
    struct Subscription {
        platform::RegistryHandle service;
        std::string interestType;
        // Kept to compare with lastPort; it does not keep the port alive.
        platform::NotificationPort* port;
    };

    bool hasRootDomain = true;
    bool refusePort = false;
    bool refuseSubscription = false;
    // The lid starts open. Setting this to nullopt makes the property absent, which differs from a
    // lid that reports false.
    std::optional<platform::RegistryValue> lidProperty = platform::RegistryValue(false);

    std::vector<std::string> matchRequests;
    std::vector<PropertyRead> propertyReads;
    std::vector<platform::RegistryHandle> releases;
    std::vector<Subscription> subscriptions;
    int portsRequested = 0;
    int portsDestroyed = 0;
    Port* lastPort = nullptr;

  private:
    platform::RegistryHandle nextHandle = 100;
    // The text only labels the kind of handle; whether a handle is valid depends on its key being
    // here. A notification is also in registrations, and releaseObject() removes it from both.
    std::map<platform::RegistryHandle, std::string> live;
    std::map<platform::RegistryHandle, platform::InterestCallback> registrations;
};

}  // namespace wakecup::testing
