// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace wakecup::platform {

// Tells a callback whether the object that handed it out still exists. For objects that are not
// owned through std::shared_ptr; those that are hand out weak_from_this() instead, which also
// keeps them alive while the callback runs.
//
// The object holds an AliveToken; each callback captures watch() and checks it before touching
// the object. A Watch may be copied and carried to any thread, but the check means something only
// on the thread that ends the token (the main thread): work coming back from another queue checks
// once it is there.
class AliveToken {
  public:
    class Watch {
      public:
        // Watches nothing: never alive.
        Watch() = default;
        bool isAlive() const { return !flag_.expired(); }
        explicit operator bool() const { return isAlive(); }

      private:
        friend class AliveToken;
        explicit Watch(std::weak_ptr<const void> flag) : flag_(std::move(flag)) {}
        std::weak_ptr<const void> flag_;
    };

    AliveToken() = default;
    AliveToken(const AliveToken&) = delete;
    AliveToken& operator=(const AliveToken&) = delete;
    ~AliveToken() = default;

    Watch watch() const { return Watch(flag_); }
    // Every watch, taken before or after, reads as gone from now on. For a destructor that still
    // has work to do after the callbacks must stop.
    void end() { flag_.reset(); }

  private:
    std::shared_ptr<const void> flag_ = std::make_shared<const bool>(true);
};

}  // namespace wakecup::platform
