// SPDX-License-Identifier: MIT
#include "platform/linux/system/RecordedLidLever.h"

#include <algorithm>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {

// Holds a set of settings at chosen values and later puts the earlier ones back, with the record
// file as the only state carried between calls. engage() saves what it found before it writes, so
// a run that stops halfway leaves enough to undo. release(), which engage() also calls when its
// writes do not take, hands the record to giveBack(), which clears it or saves what is still owed.
// Reads, writes and fits() calls stay between begin() and end().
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
    // A record an earlier run could not give back holds the person's own values; what they set
    // since that run wrote its value is theirs, and becomes what is given back.
    auto earlier = record_.load();
    std::vector<LeverSetting> settings;
    if (earlier.status == LidLeverRecord::Status::read) {
        settings = fitting(std::move(earlier.settings));
    }
    for (const auto& target : *targets) {
        const auto current = read(target.location);
        if (!current.ok) {
            end();
            return false;
        }
        auto known = std::find_if(settings.begin(), settings.end(), [&](const LeverSetting& s) {
            return s.location == target.location;
        });
        if (known == settings.end()) {
            settings.push_back({target.location, current.value, target.value});
            continue;
        }
        // Suppose the record says before "suspend", written "ignore". Reading "ignore" keeps
        // "suspend" as the value to give back; reading "hibernate" means it was changed since, so
        // "hibernate" takes its place.
        if (current.value != known->written) {
            known->before = current.value;
        }
        known->written = target.value;
        known->givenBack = false;
    }
    // This must come before the first write. If saving fails, no setting has been touched and
    // there is nothing to undo. Fitting entries of the earlier record that are not among the
    // targets are saved again too, so they stay owed.
    if (!record_.save(settings)) {
        end();
        return false;
    }
    bool ok = true;
    for (const auto& target : *targets) {
        // The first failure stops the remaining writes, and then apply() and the read-back are
        // skipped as well.
        ok = ok && write(target.location, target.value);
    }
    ok = ok && apply(true);
    for (const auto& target : *targets) {
        ok = ok && read(target.location).value == target.value;
    }
    end();
    if (!ok) {
        qCDebug(lcLid) << "lid lever not in force; giving back" << record_.file().c_str();
        // This comes after end() because release() opens a batch of its own. Settings the loop
        // never reached still hold their old value, so giveBack() drops them without writing.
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
    // When the batch cannot start, the record stays untouched for a later try.
    if (!begin()) {
        return false;
    }
    const bool ok = giveBack(fitting(std::move(contents.settings)));
    end();
    return ok;
}

// Absent means not engaged: no readable record, or an entry already marked as given back. False
// means engaged but not in force, or impossible to check.
std::optional<bool> RecordedLidLever::holds() {
    auto contents = record_.load();
    const bool engaged = contents.status == LidLeverRecord::Status::read &&
                         std::none_of(contents.settings.begin(), contents.settings.end(),
                                      [](const LeverSetting& s) { return s.givenBack; });
    if (!engaged) {
        return std::nullopt;
    }
    if (!begin()) {
        return false;
    }
    const auto settings = fitting(std::move(contents.settings));
    // all_of is true for an empty list, so a record with no fitting entry needs the explicit check
    // to count as not held.
    const bool held =
        !settings.empty() && std::all_of(settings.begin(), settings.end(), [this](const auto& s) {
            const auto current = read(s.location);
            return current.ok && current.value == s.written;
        });
    end();
    return held;
}

std::vector<LeverSetting> RecordedLidLever::fitting(std::vector<LeverSetting> settings) {
    std::erase_if(settings, [this](const LeverSetting& setting) {
        if (fits(setting)) {
            return false;
        }
        qCDebug(lcLid) << "lid record entry set aside:" << record_.file().c_str();
        return true;
    });
    return settings;
}

// Sorts entries three ways: `left` is still owed, `written` awaits confirmation, and the rest are
// dropped. True needs nothing left and the record cleared.
bool RecordedLidLever::giveBack(std::vector<LeverSetting> settings) {
    std::vector<LeverSetting> left;
    std::vector<LeverSetting> written;
    for (auto& setting : settings) {
        const auto current = read(setting.location);
        if (!current.ok) {
            left.push_back(std::move(setting));
        } else if (current.value == setting.written) {
            if (setting.before == setting.written) {
                continue;
            }
            if (write(setting.location, setting.before)) {
                written.push_back(std::move(setting));
            } else {
                left.push_back(std::move(setting));
            }
        } else if (setting.givenBack && current.value == setting.before) {
            written.push_back(std::move(setting));  // written earlier; the desktop must take it
        } else {
            qCDebug(lcLid) << "kept a lid setting changed meanwhile:" << setting.location.c_str();
        }
    }
    if (!written.empty()) {
        // Given back only once the desktop took it and it reads back: otherwise it stays in the
        // record, so the next give-back tries again.
        const bool applied = apply(false);
        for (auto& setting : written) {
            const auto now = applied ? read(setting.location) : Value{};
            if (now.ok && now.value == setting.before) {
                continue;
            }
            // If the written value still reads back, the flag is false and the next try writes
            // again. If apply() or the read failed, it is true, so a later try that finds `before`
            // in place only has to apply it.
            setting.givenBack = !(now.ok && now.value == setting.written);
            qCDebug(lcLid) << "lid setting not given back yet:" << setting.location.c_str();
            left.push_back(std::move(setting));
        }
    }
    if (left.empty()) {
        return record_.clear();
    }
    record_.save(left);
    return false;
}

}  // namespace wakecup::linux_backend
