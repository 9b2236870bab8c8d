// SPDX-License-Identifier: MIT
#include "wakecup/updates/PackageManagerUpdates.h"

#include <gtest/gtest.h>

#include "platform/Menu.h"
#include "wakecup/updates/UpdateFakes.h"

namespace wakecup {
namespace {

using testing::FakeUpdater;

TEST(PackageManagerUpdates, StartsTheUpdaterOnceAndFollowsItsAnswer) {
    FakeUpdater::Record record;
    auto updater = std::make_unique<FakeUpdater>(record);
    FakeUpdater* fake = updater.get();
    PackageManagerUpdates updates(std::move(updater));
    EXPECT_EQ(record.starts, 1);

    for (const bool canCheck : {false, true}) {
        fake->canCheck = canCheck;
        EXPECT_EQ(updates.canCheckForUpdates(), canCheck);
        updates.checkForUpdates();
    }
    // The check that came while the updater said no was not passed on.
    EXPECT_EQ(record.checks, 1);
    EXPECT_EQ(record.starts, 1);
}

TEST(PackageManagerUpdates, NoUpdaterNeverChecks) {
    PackageManagerUpdates updates(nullptr);
    EXPECT_FALSE(updates.canCheckForUpdates());
    updates.checkForUpdates();  // nothing to reach; must not crash
}

}  // namespace
}  // namespace wakecup
