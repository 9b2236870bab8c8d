// SPDX-License-Identifier: MIT
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace wakecup::platform {

void NotificationCenter::addObserver(const void* owner, std::string_view name,
                                     std::function<void()> callback) {
    // Ids grow by one and are not reused, so post() can find a registration again after others
    // were added or erased around it.
    registrations_.push_back({owner, std::string(name), std::move(callback), nextId_++});
}

void NotificationCenter::removeObserver(const void* owner) {
    std::erase_if(registrations_, [owner](const Registration& r) { return r.owner == owner; });
}

void NotificationCenter::post(std::string_view name) {
    // Ids are collected first because a callback may change registrations_, which would invalidate
    // iterators. With ids 0, 1 and 2 under one name, if 0's callback removes 1 and adds 3, then 2
    // still runs and 3 waits for the next post.
    std::vector<unsigned long long> ids;
    for (const auto& r : registrations_) {
        if (r.name == name) {
            ids.push_back(r.id);
        }
    }
    for (auto id : ids) {
        auto it = std::find_if(registrations_.begin(), registrations_.end(),
                               [id](const Registration& r) { return r.id == id; });
        if (it == registrations_.end()) {
            continue;
        }
        auto callback = it->callback;  // the callback may remove its own registration
        callback();
    }
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(registrations_.begin(), registrations_.end(),
                      [name](const Registration& r) { return r.name == name; }));
}

}  // namespace wakecup::platform
