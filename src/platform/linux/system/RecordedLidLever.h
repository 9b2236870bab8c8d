// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/LidSwitch.h"
#include "platform/linux/system/LidLeverRecord.h"

namespace wakecup::linux_backend {

// A lever over a few desktop settings, each read and written as text. It records first, then
// changes, then checks that the desktop took the change and that it reads back, and gives back
// only what it changed: a setting is given back only while it still holds the value written, so
// a change the person made meanwhile wins. A give-back is forgotten only once the desktop took
// it. The record outlives a crash; release() at the next start gives it back.
class RecordedLidLever : public platform::LidSwitchLever {
  public:
    bool engage() override;
    bool release() override;
    std::optional<bool> holds() override;

    const LidLeverRecord& record() const { return record_; }

  protected:
    explicit RecordedLidLever(std::filesystem::path recordFile);

    struct Target {
        std::string location;
        std::string value;
    };
    // What a read found: `ok` false when the setting could not be read; `value` absent when the
    // setting is not set.
    struct Value {
        bool ok = false;
        std::optional<std::string> value;
    };

    // The settings to write so that closing the lid does nothing; absent on failure.
    virtual std::optional<std::vector<Target>> targets() = 0;
    virtual Value read(const std::string& location) = 0;
    // Writes `value` to `location`, or unsets it when absent.
    virtual bool write(const std::string& location, const std::optional<std::string>& value) = 0;
    // Makes the desktop take what was written, and tells whether it did where the desktop can
    // say; read() is asked afterwards as well.
    virtual bool apply(bool engaging) {
        (void)engaging;
        return true;
    }
    // Whether a recorded setting is one this lever can read and write (between begin() and
    // end()); a record is a file, and what does not fit is set aside like a damaged line.
    virtual bool fits(const LeverSetting& setting) {
        (void)setting;
        return true;
    }
    // Called before and after a batch of reads and writes (e.g. to hold one connection).
    virtual bool begin() { return true; }
    virtual void end() {}

  private:
    bool giveBack(std::vector<LeverSetting> settings);
    std::vector<LeverSetting> fitting(std::vector<LeverSetting> settings);

    LidLeverRecord record_;
};

}  // namespace wakecup::linux_backend
