// SPDX-License-Identifier: MIT
#include "platform/linux/system/GSettingsLidLever.h"

#include <gio/gio.h>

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

struct Free {
    void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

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

GSettingsLidLever::GSettingsLidLever(const Desktop& desktop, uid_t uid)
    : GSettingsLidLever(desktop, LidLeverRecord::defaultFile(desktop.recordName), uid) {}

GSettingsLidLever::~GSettingsLidLever() {
    end();
}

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
    return settings_ != nullptr;
}

void GSettingsLidLever::end() {
    if (settings_ != nullptr) {
        g_object_unref(settings_);
        settings_ = nullptr;
    }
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
    const Variant value(g_settings_get_user_value(settings_, location.c_str()));
    if (!value) {
        return {true, std::nullopt};
    }
    const std::unique_ptr<gchar, Free> text(g_variant_print(value.get(), FALSE));
    return {true, std::string(text.get())};
}

bool GSettingsLidLever::write(const std::string& location,
                              const std::optional<std::string>& value) {
    if (!value) {
        g_settings_reset(settings_, location.c_str());
        return true;
    }
    // Parsed as the key's own type, so a record cannot write anything else.
    const Variant current(g_settings_get_value(settings_, location.c_str()));
    GError* error = nullptr;
    const Variant parsed(g_variant_parse(g_variant_get_type(current.get()), value->c_str(), nullptr,
                                         nullptr, &error));
    if (!parsed) {
        qCDebug(lcLid) << "GSettings value not understood:" << value->c_str();
        g_clear_error(&error);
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
