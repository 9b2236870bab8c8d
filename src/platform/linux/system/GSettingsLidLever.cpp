// SPDX-License-Identifier: MIT
#include "platform/linux/system/GSettingsLidLever.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {
namespace {

// The value that never sleeps, as GVariant text.
constexpr const char* kNothing = "'nothing'";

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

struct KeyUnref {
    void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
};

// Longer than any value of an action key; a record holding more is not one this lever wrote.
constexpr std::size_t kValueLimit = 256;

// `text` as a value `key` can hold: its type and, for an enum or a range, one of its values.
Variant valueFor(GSettingsSchema* schema, const std::string& key, const std::string& text) {
    if (text.size() > kValueLimit) {
        return nullptr;
    }
    const std::unique_ptr<GSettingsSchemaKey, KeyUnref> schemaKey(
        g_settings_schema_get_key(schema, key.c_str()));
    GError* error = nullptr;
    Variant parsed(g_variant_parse(g_settings_schema_key_get_value_type(schemaKey.get()),
                                   text.c_str(), nullptr, nullptr, &error));
    if (!parsed) {
        g_clear_error(&error);
        return nullptr;
    }
    if (g_settings_schema_key_range_check(schemaKey.get(), parsed.get()) == FALSE) {
        return nullptr;
    }
    return parsed;
}

struct Free {
    void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

// The two long texts are compared with what the holder reports, so they must match it to the
// letter.
GSettingsLidLever::Desktop GSettingsLidLever::mate() {
    return {"org.mate.power-manager", {"button-lid-ac", "button-lid-battery"},
            "mate-power-manager",     "Mate power manager handles these events",
            "mate-power-manager-lid", "MATE's power manager"};
}

GSettingsLidLever::Desktop GSettingsLidLever::cinnamon() {
    return {"org.cinnamon.settings-daemon.plugins.power",
            {"lid-close-ac-action", "lid-close-battery-action"},
            "csd-power",
            "Multiple displays attached",
            "csd-power-lid",
            "Cinnamon's power settings"};
}

GSettingsLidLever::GSettingsLidLever(Desktop desktop, std::filesystem::path recordFile, uid_t uid)
    : RecordedLidLever(std::move(recordFile)), desktop_(std::move(desktop)), uid_(uid) {}

// Each desktop's record name gives it a file of its own, so MATE's saved values and Cinnamon's
// never mix.
GSettingsLidLever::GSettingsLidLever(const Desktop& desktop, uid_t uid)
    : GSettingsLidLever(desktop, LidLeverRecord::defaultFile(desktop.recordName), uid) {}

GSettingsLidLever::~GSettingsLidLever() {
    end();
}

// The reason counts only when the program is unknown. An empty program with MATE's reason matches
// by the reason, while another program giving that same reason does not match.
bool GSettingsLidLever::handles(const platform::LidSwitchHolder& holder) const {
    if (holder.uid != uid_) {
        return false;  // another user's settings
    }
    return holder.program.empty() ? holder.why == desktop_.why : holder.program == desktop_.program;
}

bool GSettingsLidLever::begin() {
    end();
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    const std::unique_ptr<GSettingsSchema, SchemaUnref> schema(
        source ? g_settings_schema_source_lookup(source, desktop_.schema.c_str(), TRUE) : nullptr);
    if (!schema) {
        qCDebug(lcLid) << "GSettings schema not installed:" << desktop_.schema.c_str();
        return false;
    }
    for (const auto& key : desktop_.keys) {
        if (!g_settings_schema_has_key(schema.get(), key.c_str())) {
            qCDebug(lcLid) << "GSettings key missing:" << key.c_str();
            return false;
        }
    }
    settings_ = g_settings_new_full(schema.get(), nullptr, nullptr);
    if (settings_ == nullptr) {
        return false;
    }
    schema_ = g_settings_schema_ref(schema.get());
    return true;
}

void GSettingsLidLever::end() {
    if (settings_ != nullptr) {
        g_object_unref(settings_);
        settings_ = nullptr;
    }
    if (schema_ != nullptr) {
        g_settings_schema_unref(schema_);
        schema_ = nullptr;
    }
}

bool GSettingsLidLever::isKey(const std::string& location) const {
    // GLib ends the program on a key its schema lacks; only the keys begin() found are asked.
    return schema_ != nullptr &&
           std::find(desktop_.keys.begin(), desktop_.keys.end(), location) != desktop_.keys.end();
}

bool GSettingsLidLever::fits(const LeverSetting& setting) {
    return isKey(setting.location) && valueFor(schema_, setting.location, setting.written) &&
           (!setting.before || valueFor(schema_, setting.location, *setting.before));
}

std::optional<std::vector<RecordedLidLever::Target>> GSettingsLidLever::targets() {
    std::vector<Target> targets;
    targets.reserve(desktop_.keys.size());
    for (const auto& key : desktop_.keys) {
        targets.push_back({key, kNothing});
    }
    return targets;
}

RecordedLidLever::Value GSettingsLidLever::read(const std::string& location) {
    if (!isKey(location)) {
        return {};
    }
    const Variant value(g_settings_get_user_value(settings_, location.c_str()));
    if (!value) {
        return {true, std::nullopt};
    }
    const std::unique_ptr<gchar, Free> text(g_variant_print(value.get(), FALSE));
    return {true, std::string(text.get())};
}

bool GSettingsLidLever::write(const std::string& location,
                              const std::optional<std::string>& value) {
    if (!isKey(location)) {
        return false;
    }
    if (!value) {
        g_settings_reset(settings_, location.c_str());
        return true;
    }
    // Parsed as one of the key's own values, so a record cannot write anything else.
    const Variant parsed = valueFor(schema_, location, *value);
    if (!parsed) {
        qCDebug(lcLid) << "GSettings value not understood:" << location.c_str();
        return false;
    }
    // g_settings_set_value takes the floating reference; keep ours alive past the call.
    return g_settings_set_value(settings_, location.c_str(), parsed.get()) != FALSE;
}

bool GSettingsLidLever::apply(bool /*engaging*/) {
    // The power manager reads the keys when the lid closes; they only have to reach dconf, and
    // what dconf refused reads back as it was.
    g_settings_sync();
    return true;
}

}  // namespace wakecup::linux_backend
