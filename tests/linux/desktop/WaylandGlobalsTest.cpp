// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/desktop/GraphicalSession.h"
#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {
namespace {

using Words = std::vector<std::uint32_t>;

// The second header word packs the size in its upper 16 bits and the opcode in its lower 16. The
// size counts the 8 header bytes too, so a body of one word gives 12 and the word 12 << 16 |
// opcode. The total has to stay below 65536, as the shift drops higher bits.
void appendMessage(Words& out, std::uint32_t object, std::uint16_t opcode, const Words& body) {
    out.push_back(object);
    out.push_back(static_cast<std::uint32_t>((8 + 4 * body.size()) << 16) | opcode);
    out.insert(out.end(), body.begin(), body.end());
}

// wl_registry.global(name, interface, version) as a compositor sends it.
void appendGlobal(Words& out, std::uint32_t name, const std::string& interface) {
    // A string's length on the wire counts its terminating zero: "wl_shm" is sent as 7.
    Words body{name, static_cast<std::uint32_t>(interface.size() + 1)};
    std::vector<char> text(interface.begin(), interface.end());
    // Rounds the text and its terminator up to whole words: 6 characters give (6 + 1 + 3) / 4 = 2
    // words, 8 bytes. The added zeros are both the terminator and the padding.
    text.resize((interface.size() + 1 + 3) / 4 * 4, '\0');
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t word = 0;
        // Copying bytes keeps the characters in memory order on any machine, which shifting them
        // into a word would not.
        std::memcpy(&word, text.data() + i, 4);
        body.push_back(word);
    }
    body.push_back(1);  // version
    // Object 2 is the id the client is expected to give its registry, and opcode 0 is the global
    // event.
    appendMessage(out, 2, 0, body);
}

// A compositor on a socket in a private runtime directory that answers the first client's
// requests with `reply` (nothing at all when it is empty) and then waits for it to leave.
class FakeCompositor {
  public:
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns; the connection waits in the backlog until accept() takes it.
    explicit FakeCompositor(Words reply) {
        path_ = dir_.filePath(QStringLiteral("wayland-test")).toStdString();
        listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies the terminator as well. The path has to fit sun_path, 108 bytes on Linux, so the
        // temporary directory's name must stay short.
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        EXPECT_EQ(
            ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
        EXPECT_EQ(::listen(listener_.get(), 1), 0);
        server_ = std::thread([this, reply = std::move(reply)] {
            const posix::UniqueFd client(::accept(listener_.get(), nullptr, nullptr));
            // Room for exactly two requests of 12 bytes each, get_registry and sync.
            std::uint32_t requests[6] = {};
            std::size_t got = 0;
            // A stream socket may deliver the requests in pieces, so reading goes on until all 24
            // bytes are there.
            while (got < sizeof requests) {
                const ssize_t n = ::recv(client.get(), reinterpret_cast<char*>(requests) + got,
                                         sizeof requests - got, 0);
                // A client that leaves early ends the thread with received_ still empty.
                if (n <= 0) {
                    return;
                }
                got += static_cast<std::size_t>(n);
            }
            received_.assign(std::begin(requests), std::end(requests));
            // With an empty reply the connection stays open and silent, which is how a test
            // reaches the client's timeout. MSG_NOSIGNAL turns a client that has already left into
            // a failed send instead of a SIGPIPE that ends the test program.
            if (!reply.empty()) {
                (void)::send(client.get(), reply.data(), reply.size() * 4, MSG_NOSIGNAL);
            }
            char ignored = 0;
            (void)::recv(client.get(), &ignored, 1, 0);  // until the client closes
        });
    }
    // Destroying a joinable std::thread terminates the program, so it is joined here unless
    // received() did it. The join returns only after a client has connected and left, so each test
    // must connect at least once.
    ~FakeCompositor() {
        if (server_.joinable()) {
            server_.join();
        }
    }
    // The thread holds this object's address, so the object must stay where it is.
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    const std::string& path() const { return path_; }
    // What the client sent, once it has left.
    Words received() {
        // Joining first makes it sound to read what the thread wrote. It also limits this to one
        // call: a second join() throws.
        server_.join();
        return received_;
    }

  private:
    // Declared first and so destroyed last: the directory goes after the listening socket in it is
    // closed.
    QTemporaryDir dir_;
    std::string path_;
    posix::UniqueFd listener_;
    std::thread server_;
    Words received_;
};

// Numbers the interfaces from 1 in the order given, adds an event that belongs to another object,
// and ends with the callback's done, which tells the client the list is complete.
Words announcing(const std::vector<std::string>& interfaces) {
    Words reply;
    std::uint32_t name = 1;
    for (const auto& interface : interfaces) {
        appendGlobal(reply, name++, interface);
    }
    appendMessage(reply, 1, 1, {3});  // wl_display.delete_id: not for the list
    appendMessage(reply, 3, 0, {7});  // wl_callback.done
    return reply;
}

TEST(WaylandGlobals, ListsWhatTheCompositorAnnouncesBeforeTheSyncIsDone) {
    const std::vector<std::string> interfaces{"wl_compositor", "wl_shm", "xdg_wm_base",
                                              "zxdg_decoration_manager_v1"};
    // Declared outside the block, so the list is compared after the compositor has been joined.
    std::optional<std::vector<std::string>> globals;
    {
        FakeCompositor compositor(announcing(interfaces));
        globals = waylandGlobals(compositor.path());
        ASSERT_TRUE(globals.has_value());
    }
    EXPECT_EQ(*globals, interfaces);
}

TEST(WaylandGlobals, SendsGetRegistryThenSync) {
    FakeCompositor compositor(announcing({"wl_shm"}));
    ASSERT_TRUE(waylandGlobals(compositor.path()).has_value());
    // Each request: object 1 (wl_display), size 12 with its opcode, the new object's id.
    const Words expected{1, (12U << 16) | 1U, 2, 1, (12U << 16) | 0U, 3};
    EXPECT_EQ(compositor.received(), expected);
}

TEST(WaylandGlobals, NothingWhenTheCompositorFailsOrIsNotThere) {
    Words error;
    appendMessage(error, 1, 0, {1, 0, 1, 0});  // wl_display.error(object, code, "")
    Words malformed{2, 4U << 16};              // a message shorter than its own header
    Words truncatedString;
    appendMessage(truncatedString, 2, 0, {1, 200, 0x6c77, 1});  // claims a 200-byte interface
    // The done event still follows, so a reader that merely skipped the bad string would return a
    // list instead of nothing.
    appendMessage(truncatedString, 3, 0, {7});
    for (const Words& reply : {error, malformed, truncatedString, Words{}}) {
        FakeCompositor compositor(reply);
        // Silence ends the wait at the timeout.
        EXPECT_EQ(waylandGlobals(compositor.path(), 300), std::nullopt);
    }
    EXPECT_EQ(waylandGlobals("/nonexistent/wayland-0"), std::nullopt);
}

// Restores one environment variable when it goes.
class SavedVariable {
  public:
    // The value is copied because a later setenv() may invalidate what getenv() returned. The name
    // is kept as a pointer, so it must outlive this object, as a literal does.
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            value_ = value;
        }
    }
    ~SavedVariable() {
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

  private:
    const char* name_;
    // Empty when the variable was not set, so that it is unset again and not left as an empty
    // string.
    std::optional<std::string> value_;
};

void setOrUnset(const char* name, const char* value) {
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

TEST(WaylandGlobals, TheToolkitsFramesGoOnlyWhereTheCompositorDrawsItsOwn) {
    // A null platform or chosenByPerson means the variable is unset, which is not the same as
    // empty.
    struct Case {
        const char* what;
        std::vector<std::string> interfaces;
        const char* platform;
        const char* chosenByPerson;
        WindowFrames frames;
    };
    const std::vector<Case> cases{
        {"xdg-decoration offered",
         {"wl_shm", "zxdg_decoration_manager_v1"},
         nullptr,
         nullptr,
         WindowFrames::compositor},
        {"Wayland chosen",
         {"zxdg_decoration_manager_v1"},
         "wayland",
         nullptr,
         WindowFrames::compositor},
        {"no xdg-decoration (client-side frames)",
         {"wl_shm", "xdg_wm_base"},
         nullptr,
         nullptr,
         WindowFrames::toolkit},
        {"X11 chosen", {"zxdg_decoration_manager_v1"}, "xcb", nullptr, WindowFrames::undecided},
        {"the person's own frames",
         {"zxdg_decoration_manager_v1"},
         nullptr,
         "0",
         WindowFrames::toolkit},
        {"the person's frames off", {"wl_shm"}, nullptr, "1", WindowFrames::undecided},
        {"a setting Qt reads as 0", {"wl_shm"}, nullptr, "yes", WindowFrames::toolkit},
    };
    const SavedVariable runtime("XDG_RUNTIME_DIR");
    const SavedVariable wayland("WAYLAND_DISPLAY");
    const SavedVariable platform("QT_QPA_PLATFORM");
    const SavedVariable frames("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A person's choice is asked about first: the compositor may then never be connected.
        const bool asks = c.chosenByPerson == nullptr &&
                          (c.platform == nullptr || std::string(c.platform) == "wayland");
        std::optional<FakeCompositor> compositor;
        compositor.emplace(announcing(c.interfaces));
        // An absolute path in WAYLAND_DISPLAY names the socket by itself, without XDG_RUNTIME_DIR.
        setOrUnset("WAYLAND_DISPLAY", compositor->path().c_str());
        setOrUnset("QT_QPA_PLATFORM", c.platform);
        setOrUnset("QT_WAYLAND_DISABLE_WINDOWDECORATION", c.chosenByPerson);
        EXPECT_EQ(leaveWindowFramesToCompositor(), c.frames);
        const char* now = std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
        // The variable becomes "1" only when the frames go to the compositor. Otherwise a person's
        // value stays as it was, "yes" included, and an unset variable stays unset.
        const auto expected = c.frames == WindowFrames::compositor ? std::optional<std::string>("1")
                              : c.chosenByPerson != nullptr
                                  ? std::optional<std::string>(c.chosenByPerson)
                                  : std::nullopt;
        EXPECT_EQ(now == nullptr ? std::nullopt : std::optional<std::string>(now), expected);
        if (!asks) {
            // Let the fake compositor's accept() return.
            (void)waylandGlobals(compositor->path(), 300);
        }
        // Waits for the server thread, so no case leaves one running when the next sets its own
        // socket.
        compositor.reset();
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
