// SPDX-License-Identifier: MIT
#include "platform/linux/system/XfconfLidLever.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {
namespace {

// Talks to xfconf over the session bus to read, set and reset the two lid-action properties of
// Xfce's power manager. begin() opens the connection that targets(), read() and write() use and
// end() drops it, so those three need to run between the two. Values travel as text such as "u 1",
// made by format() and taken apart by parseTyped(), so that the D-Bus type survives in a record
// and the property can be given back as it was. An absent value stands for a property that is not
// set, which is not the same as a failed read.
constexpr const char* kService = "org.xfce.Xfconf";
constexpr const char* kPath = "/org/xfce/Xfconf";
constexpr const char* kInterface = "org.xfce.Xfconf";
constexpr const char* kChannel = "xfce4-power-manager";
constexpr const char* kProperties[] = {"/xfce4-power-manager/lid-action-on-ac",
                                       "/xfce4-power-manager/lid-action-on-battery"};

// Values are kept as "<xfconf type> <number>", "u 1" or "i 1".
struct Typed {
    char type = 'u';
    std::int64_t number = 0;
};

// Strict on purpose, since the result decides what is sent over the bus. The length check comes
// first because the type, the space and at least one more character are looked at afterwards.
std::optional<Typed> parseTyped(const std::string& text) {
    if (text.size() < 3 || (text[0] != 'u' && text[0] != 'i') || text[1] != ' ') {
        return std::nullopt;
    }
    try {
        // stoll stops at the first character it cannot use, so the count shows trailing text: "i
        // 5x" uses 1 character of 2 and is rejected, while "u 1" uses 1 of 1 and gives type u,
        // number 1.
        std::size_t used = 0;
        const auto number = std::stoll(text.substr(2), &used);
        if (used != text.size() - 2) {
            return std::nullopt;
        }
        return Typed{text[0], number};
    } catch (const std::exception&) {
        // stoll throws when there are no digits or the number does not fit 64 bits; both end as
        // "no value".
        return std::nullopt;
    }
}

// The inverse of parseTyped(): format('i', 3) gives "i 3".
std::string format(char type, std::int64_t number) {
    return std::string(1, type) + " " + std::to_string(number);
}

}  // namespace

XfconfLidLever::XfconfLidLever(std::filesystem::path recordFile, uid_t uid)
    : RecordedLidLever(std::move(recordFile)), uid_(uid) {}

std::filesystem::path XfconfLidLever::defaultRecordFile() {
    return LidLeverRecord::defaultFile("xfce4-power-manager-lid");
}

bool XfconfLidLever::handles(const platform::LidSwitchHolder& holder) const {
    // Only our own session's power manager reads our xfconf settings.
    return holder.uid == uid_ && (holder.program == "xfce4-power-manager" ||
                                  (holder.program.empty() && holder.who == "xfce4-power-manager"));
}

bool XfconfLidLever::begin() {
    bus_ = openSessionBus();
    return bus_ != nullptr;
}

void XfconfLidLever::end() {
    bus_.reset();
}

// All or nothing: one property that cannot be read withdraws the whole list, so the lever is not
// worked on half of the settings.
std::optional<std::vector<RecordedLidLever::Target>> XfconfLidLever::targets() {
    std::vector<Target> targets;
    for (const char* property : kProperties) {
        const auto current = read(property);
        if (!current.ok) {
            return std::nullopt;
        }
        // 0 never sleeps; written with the type the property already has.
        const auto typed = current.value ? parseTyped(*current.value) : std::nullopt;
        // A property holding "i 2" gets the target "i 0"; one that is not set has no type to keep
        // and gets "u 0".
        targets.push_back({property, format(typed ? typed->type : 'u', 0)});
    }
    return targets;
}

// A missing earlier value is accepted because it means the property was not set; one that is
// present must parse, or write() could not put it back.
bool XfconfLidLever::fits(const LeverSetting& setting) {
    // Only the lid actions, each a number: a record names nothing else of the person's.
    return std::find(std::begin(kProperties), std::end(kProperties), setting.location) !=
               std::end(kProperties) &&
           parseTyped(setting.written) && (!setting.before || parseTyped(*setting.before));
}

// Has three results: ok with a value, ok without one when the property is not set, and not ok when
// the call failed or the type is neither u nor i.
RecordedLidLever::Value XfconfLidLever::read(const std::string& location) {
    SdBusError error;
    sd_bus_message* raw = nullptr;
    if (const int result =
            sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "GetProperty", error.get(),
                               &raw, "ss", kChannel, location.c_str());
        result < 0) {
        const char* name = error.get()->name;
        // Not being set is an answer here, not a failure, so it is neither logged nor reported as
        // one. The null check guards the std::string, which must not be built from a null pointer.
        if (name != nullptr && std::string(name) == "org.xfce.Xfconf.Error.PropertyNotFound") {
            return {true, std::nullopt};
        }
        logDBusFailure("xfconf GetProperty", result, error.get()->name, error.get()->message);
        return {};
    }
    SdBusMessage reply(raw);
    char type = 0;
    const char* contents = nullptr;
    // The value comes wrapped in a variant, and sd-bus needs the exact inner type to read it, so
    // the signature is looked at before anything is consumed.
    if (sd_bus_message_peek_type(reply.get(), &type, &contents) < 0 || type != 'v' ||
        contents == nullptr) {
        return {};
    }
    const std::string signature(contents);
    if (signature == "u") {
        std::uint32_t value = 0;
        if (sd_bus_message_read(reply.get(), "v", "u", &value) >= 0) {
            return {true, format('u', value)};
        }
    } else if (signature == "i") {
        std::int32_t value = 0;
        if (sd_bus_message_read(reply.get(), "v", "i", &value) >= 0) {
            return {true, format('i', value)};
        }
    }
    return {};  // not a lid action we understand: leave it alone
}

// No value means unset: ResetProperty takes the property away instead of writing a default. Its
// last argument, 0, leaves properties below this one alone.
bool XfconfLidLever::write(const std::string& location, const std::optional<std::string>& value) {
    SdBusError error;
    int result = 0;
    if (!value) {
        result = sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "ResetProperty",
                                    error.get(), nullptr, "ssb", kChannel, location.c_str(), 0);
    } else if (const auto typed = parseTyped(*value); !typed) {
        // Text that does not parse ends here, before anything is sent.
        return false;
    } else if (typed->type == 'i') {
        // The casts matter: sd-bus takes variadic arguments by the signature, and both "i" and "u"
        // expect 32 bits, not the 64 that Typed holds.
        result = sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "SetProperty",
                                    error.get(), nullptr, "ssv", kChannel, location.c_str(), "i",
                                    static_cast<std::int32_t>(typed->number));
    } else {
        result = sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "SetProperty",
                                    error.get(), nullptr, "ssv", kChannel, location.c_str(), "u",
                                    static_cast<std::uint32_t>(typed->number));
    }
    if (result < 0) {
        logDBusFailure(value ? "xfconf SetProperty" : "xfconf ResetProperty", result,
                       error.get()->name, error.get()->message);
    }
    return result >= 0;
}

}  // namespace wakecup::linux_backend
