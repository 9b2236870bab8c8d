// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/SessionType.h"
#include "platform/posix/UniqueFd.h"
#include "support/ScratchDirectory.h"

namespace wakecup::posix {
namespace {

namespace fs = std::filesystem;
using wakecup::testing::namesIn;
using wakecup::testing::ScratchDirectory;

// Runs the atomic file writer, the descriptor owner and the session type lookup against the real
// file system, descriptor table and environment. The file tests share a scratch directory, opened
// by the fixture as a descriptor, and check contents, permission bits and the names left behind.
// Here lstat looks at the name itself, so a link would not pass for its target. The session cases
// set three environment variables each, and their fixture saves the old values before a case and
// puts them back after it.
mode_t modeOf(const fs::path& file) {
    struct stat info{};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// F_GETFD changes nothing and fails on a closed number. It only tells that the number is in use,
// so a later open that reuses it would also count as open.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        directory_ = UniqueFd(::open(scratch_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(directory_);
    }
    // Declared before directory_, so it is destroyed after it: the descriptor is closed first.
    ScratchDirectory scratch_{"atomic"};
    UniqueFd directory_;
};

TEST_F(AtomicFileTest, ReplacesTheFileWithTheModeAskedForWhateverTheUmask) {
    scratch_.write("settings", "old contents that are longer\n");
    // An ordinary create under this mask would give 0644 & ~077 = 0600, so finding 0644 below
    // shows that the mask had no say. The mask belongs to the whole process, so it is put back
    // before an assertion can leave the test.
    const mode_t previousMask = ::umask(077);
    const auto error = writeFileAtomically(directory_.get(), "settings", "new\n",
                                           {.mode = 0644, .temporaryName = {}});
    ::umask(previousMask);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(scratch_.read("settings"), "new\n");
    EXPECT_EQ(modeOf(scratch_ / "settings"), 0644u);
    EXPECT_EQ(namesIn(scratch_.path()), std::vector<std::string>{"settings"})
        << "no temporary is left";

    // The path form, with the default mode: only the owner reads it.
    ASSERT_FALSE(writeFileAtomically(scratch_ / "other", "x"));
    EXPECT_EQ(scratch_.read("other"), "x");
    EXPECT_EQ(modeOf(scratch_ / "other"), 0600u);
}

TEST_F(AtomicFileTest, AFixedTemporaryNameLeftByACrashIsClearedFirst) {
    scratch_.write(".drop-in.new", "half a file");
    const AtomicWriteOptions options{.mode = 0644, .temporaryName = ".drop-in.new"};
    // An error_code counts as true when it holds an error, so ASSERT_FALSE means the write
    // succeeded.
    ASSERT_FALSE(writeFileAtomically(directory_.get(), "drop-in.conf", "[Login]\n", options));
    EXPECT_EQ(scratch_.read("drop-in.conf"), "[Login]\n");
    EXPECT_EQ(namesIn(scratch_.path()), std::vector<std::string>{"drop-in.conf"});
}

TEST_F(AtomicFileTest, ALinkInTheNamesPlaceIsReplacedNotFollowed) {
    scratch_.write("elsewhere", "keep me");
    fs::create_symlink(scratch_ / "elsewhere", scratch_ / "name");
    ASSERT_FALSE(writeFileAtomically(directory_.get(), "name", "new"));
    EXPECT_FALSE(fs::is_symlink(scratch_ / "name"));
    EXPECT_EQ(scratch_.read("name"), "new");
    // Had the link been followed, this file would now hold "new" and the name would still be a
    // link.
    EXPECT_EQ(scratch_.read("elsewhere"), "keep me");
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileWholeAndSaysWhy) {
    scratch_.write("settings", "old");
    std::error_code error;
    int errorNumber = 0;
    {
        // No file may grow past 64 bytes: the new contents cannot be written.
        const wakecup::testing::FileSizeLimit limit(64);
        // Without the limit the 200 bytes would simply be written and the test would prove nothing
        // about failure.
        ASSERT_TRUE(limit.active());
        error = writeFileAtomically(directory_.get(), "settings", std::string(200, 'x'));
        // Copied at once, before the end of the block or an assertion can change errno.
        errorNumber = errno;
    }

    EXPECT_EQ(error, std::errc::file_too_large);
    EXPECT_EQ(errorNumber, EFBIG) << "errno tells the same";
    EXPECT_EQ(scratch_.read("settings"), "old");
    EXPECT_EQ(namesIn(scratch_.path()), std::vector<std::string>{"settings"});
}

TEST_F(AtomicFileTest, NamesOutsideTheDirectoryAndMissingDirectoriesAreRefused) {
    EXPECT_EQ(writeFileAtomically(directory_.get(), "sub/name", "x"), std::errc::invalid_argument);
    EXPECT_EQ(writeFileAtomically(directory_.get(), "", "x"), std::errc::invalid_argument);
    EXPECT_EQ(writeFileAtomically(scratch_ / "missing" / "name", "x"),
              std::errc::no_such_file_or_directory);
    // None of the refused calls may leave a file behind, not even a temporary one.
    EXPECT_TRUE(namesIn(scratch_.path()).empty());
}

TEST(UniqueFdTest, ClosesWhatItHoldsOnceAndHandsItOverOnRelease) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int readEnd = fds[0];
    const int writeEnd = fds[1];
    {
        UniqueFd holder(readEnd);
        // The move empties holder, so only one of the two objects closes readEnd.
        UniqueFd other(std::move(holder));
        EXPECT_FALSE(holder);
        EXPECT_TRUE(isOpen(readEnd)) << "moving does not close";
        other = UniqueFd(writeEnd);
        EXPECT_FALSE(isOpen(readEnd)) << "a new descriptor closes the old one";
        // After release, other holds nothing and the end of the block leaves writeEnd open.
        const int released = other.release();
        EXPECT_EQ(released, writeEnd);
        EXPECT_TRUE(other.close()) << "nothing held: nothing to fail";
    }
    EXPECT_TRUE(isOpen(writeEnd)) << "a released descriptor is the caller's";
    UniqueFd last(writeEnd);
    EXPECT_TRUE(last.close());
    EXPECT_FALSE(isOpen(writeEnd));
}

// A null pointer means the variable is unset, while "" means it is set but empty; the cases tell
// the two apart.
struct SessionCase {
    const char* name;
    const char* display;
    const char* waylandDisplay;
    const char* sessionType;
    SessionType expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the struct's raw bytes.
void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionTypeTest : public ::testing::TestWithParam<SessionCase> {
  protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // GoogleTest calls this after a failed assertion too, so one case's variables do not reach the
    // next. saved_[i] belongs to kNames[i], and an absent value unsets the variable again.
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }
    static void set(const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_P(SessionTypeTest, ComesFromTheEnvironment) {
    const auto& c = GetParam();
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.waylandDisplay);
    set("XDG_SESSION_TYPE", c.sessionType);
    EXPECT_EQ(sessionTypeFromEnvironment(), c.expected);
}

// Wayland wins over DISPLAY: ":0" with "wayland-0" is wayland. An empty variable counts as unset,
// so ":0" with an empty WAYLAND_DISPLAY is x11. The names become part of the test names, so they
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTypeTest,
    ::testing::Values(
        SessionCase{"x11", ":0", nullptr, "x11", SessionType::x11},
        SessionCase{"x11_without_session_type", ":0", nullptr, nullptr, SessionType::x11},
        SessionCase{"wayland_socket", nullptr, "wayland-0", nullptr, SessionType::wayland},
        SessionCase{"xwayland_client", ":0", "wayland-0", "wayland", SessionType::wayland},
        SessionCase{"wayland_session_type_only", ":0", nullptr, "wayland", SessionType::wayland},
        SessionCase{"empty_wayland_display", ":0", "", "x11", SessionType::x11},
        SessionCase{"nothing", nullptr, nullptr, "tty", SessionType::other},
        SessionCase{"empty_display", "", nullptr, nullptr, SessionType::other}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace wakecup::posix
