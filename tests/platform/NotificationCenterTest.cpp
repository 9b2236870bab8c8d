// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"

namespace wakecup::platform {
namespace {

TEST(NotificationCenterTest, PostsReachObserversOfThatNameUntilTheirOwnerIsRemoved) {
    NotificationCenter center;
    int a = 0;
    int b = 0;
    int ownerA = 0;
    int ownerB = 0;
    center.addObserver(&ownerA, "x", [&] { ++a; });
    center.addObserver(&ownerA, "y", [&] { ++a; });
    center.addObserver(&ownerB, "x", [&] { ++b; });
    center.post("x");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // The owner is the key for removal, so this one call drops both the "x" and the "y" observer
    // of ownerA: a stays at 1 while b goes on to 2.
    center.removeObserver(&ownerA);
    center.post("x");
    center.post("y");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    center.removeObserver(&ownerA);  // harmless twice
}

TEST(NotificationCenterTest, AnObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter center;
    int ownerA = 0;
    int ownerB = 0;
    bool bCalled = false;
    // The first observer removes the second while the post is under way, so the test passes only
    // if observers run in the order they were added and a removal counts at once.
    center.addObserver(&ownerA, "x", [&] { center.removeObserver(&ownerB); });
    center.addObserver(&ownerB, "x", [&] { bCalled = true; });
    center.post("x");
    EXPECT_FALSE(bCalled);
}

}  // namespace
}  // namespace wakecup::platform
