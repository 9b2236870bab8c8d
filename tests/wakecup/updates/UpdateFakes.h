// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Updater.h"

namespace wakecup::testing {

// An Info dictionary held in memory; a key maps to its text, or is missing.
class FakeBundle final : public platform::Bundle {
  public:
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const override {
        lookups.emplace_back(key);
        auto it = values.find(std::string(key));
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    std::map<std::string, std::string> values;
    mutable std::vector<std::string> lookups;
};

// Records what the controller asks of the update framework.
class FakeUpdater final : public platform::Updater {
  public:
    struct Record {
        int starts = 0;
        int canCheckQueries = 0;
        int checks = 0;
    };
    explicit FakeUpdater(Record& record) : record_(record) {}

    void start() override { ++record_.starts; }
    bool canCheckForUpdates() const override {
        ++record_.canCheckQueries;
        return canCheck;
    }
    void checkForUpdates() override { ++record_.checks; }

    bool canCheck = true;

  private:
    Record& record_;
};

}  // namespace wakecup::testing
