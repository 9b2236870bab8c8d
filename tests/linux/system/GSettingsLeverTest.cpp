// SPDX-License-Identifier: MIT
// The MATE and Cinnamon levers against their real installed schemas, on GLib's memory backend.
#include "platform/linux/system/GSettingsLidLever.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/ScratchDirectory.h"

namespace wakecup::linux_backend {
namespace {

using wakecup::testing::ScratchDirectory;

bool installed(const std::string& schema) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* found =
        source ? g_settings_schema_source_lookup(source, schema.c_str(), TRUE) : nullptr;
    if (found != nullptr) {
        g_settings_schema_unref(found);
    }
    return found != nullptr;
}

struct SettingsUnref {
    void operator()(GSettings* settings) const { g_object_unref(settings); }
};

std::string userValue(GSettings* settings, const std::string& key) {
    GVariant* value = g_settings_get_user_value(settings, key.c_str());
    if (value == nullptr) {
        return "unset";
    }
    gchar* text = g_variant_print(value, FALSE);
    std::string out(text);
    g_free(text);
    g_variant_unref(value);
    return out;
}

// A record damaged on disk names keys the schema lacks (GLib would end the program on them),
// a location far too long, and values the key cannot hold: each of those lines is set aside,
// the one good line is given back, and the lever still engages.
TEST(GSettingsLeverTest, ADamagedRecordIsSetAsideAgainstTheRealSchema) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    int tested = 0;
    for (const auto& desktop : {GSettingsLidLever::mate(), GSettingsLidLever::cinnamon()}) {
        SCOPED_TRACE(desktop.schema);
        if (!installed(desktop.schema)) {
            continue;
        }
        ++tested;
        const std::string& good = desktop.keys[0];
        const std::unique_ptr<GSettings, SettingsUnref> settings(
            g_settings_new(desktop.schema.c_str()));
        g_settings_set_value(settings.get(), good.c_str(), g_variant_new_string("nothing"));

        ScratchDirectory dir;
        dir.write("record",
                  "no-such-key\t=1\t='nothing'\n" + std::string(40000, 'k') + "\t!\t='nothing'\n" +
                      desktop.keys[1] + "\t='no-such-action'\t='nothing'\n" + desktop.keys[1] +
                      "\t=42\t='nothing'\n" + desktop.keys[1] + "\t!\t=" + std::string(4000, 'x') +
                      "\n" + good + "\t='blank'\t='nothing'\n");
        GSettingsLidLever lever(desktop, dir / "record", ::getuid());
        EXPECT_EQ(lever.holds(), true);
        EXPECT_TRUE(lever.release());
        EXPECT_EQ(userValue(settings.get(), good), "'blank'");
        EXPECT_EQ(userValue(settings.get(), desktop.keys[1]), "unset");
        EXPECT_EQ(lever.record().load().status, LidLeverRecord::Status::none);

        EXPECT_TRUE(lever.engage());
        EXPECT_EQ(userValue(settings.get(), desktop.keys[1]), "'nothing'");
        EXPECT_TRUE(lever.release());
        EXPECT_EQ(userValue(settings.get(), good), "'blank'");
        EXPECT_EQ(userValue(settings.get(), desktop.keys[1]), "unset");
    }
    if (tested == 0) {
        GTEST_SKIP() << "neither schema is installed";
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
