// SPDX-License-Identifier: MIT
#include "platform/linux/system/RecordedLidLever.h"

#include <algorithm>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {

// Changes desktop settings so that they can be put back later, even by another run of the app.
// engage() records the old values on disk and then writes the new ones; release() loads that
// record and restores from it. The subclass does the actual access: begin() must succeed before
// targets, reads, writes and apply, and end() closes each round.
RecordedLidLever::RecordedLidLever(std::filesystem::path recordFile)
    : record_(std::move(recordFile)) {}

bool RecordedLidLever::engage() {
    if (!begin()) {
        return false;
    }
    auto targets = this->targets();
    if (!targets) {
        end();
        return false;
    }
    // A record an earlier run could not give back still holds the person's own values: keep
    // them, and write over what that run wrote.
    auto earlier = record_.load();
    std::vector<LeverSetting> settings;
    if (earlier.status == LidLeverRecord::Status::read) {
        settings = std::move(earlier.settings);
    }
    for (const auto& target : *targets) {
        auto known = std::find_if(settings.begin(), settings.end(), [&](const LeverSetting& s) {
            return s.location == target.location;
        });
        if (known != settings.end()) {
            known->written = target.value;
            continue;
        }
        const auto current = read(target.location);
        if (!current.ok) {
            end();
            return false;
        }
        settings.push_back({target.location, current.value, target.value});
    }
    // The record must be on disk before the first write. After a crash in between, the settings
    // still hold their old values, and giveBack() leaves them alone because they differ from the
    // written ones.
    if (!record_.save(settings)) {
        end();
        return false;
    }
    bool ok = true;
    for (const auto& target : *targets) {
        // After the first failed write the rest are skipped, and apply() with them.
        ok = ok && write(target.location, target.value);
    }
    ok = ok && apply(true);
    // The round is closed before release() below, which opens one of its own with begin().
    end();
    if (!ok) {
        qCDebug(lcLid) << "lid lever not in force; giving back" << record_.file().c_str();
        release();
    }
    return ok;
}

bool RecordedLidLever::release() {
    auto contents = record_.load();
    if (contents.status == LidLeverRecord::Status::none) {
        return true;
    }
    if (contents.status == LidLeverRecord::Status::unusable) {
        // Not a record this app wrote: nothing in it can be given back, and it is left as found.
        return true;
    }
    if (!begin()) {
        return false;
    }
    const bool ok = giveBack(std::move(contents.settings));
    end();
    return ok;
}

// Restores a setting only while it still holds what the lever wrote; one that was changed since is
// left alone and dropped from the record. Needs an open round.
bool RecordedLidLever::giveBack(std::vector<LeverSetting> settings) {
    std::vector<LeverSetting> left;
    bool wrote = false;
    for (auto& setting : settings) {
        const auto current = read(setting.location);
        if (!current.ok) {
            left.push_back(std::move(setting));
            continue;
        }
        if (current.value != setting.written) {
            qCDebug(lcLid) << "kept a lid setting changed meanwhile:" << setting.location.c_str();
            continue;
        }
        // The setting already had this value before the lever engaged, so there is nothing to
        // undo.
        if (setting.before == setting.written) {
            continue;
        }
        if (write(setting.location, setting.before)) {
            wrote = true;
        } else {
            left.push_back(std::move(setting));
        }
    }
    const bool applied = !wrote || apply(false);
    if (left.empty()) {
        return record_.clear() && applied;
    }
    // Settings that could not be read or written stay in the record, so a later release() can try
    // them again.
    record_.save(left);
    return false;
}

}  // namespace wakecup::linux_backend
