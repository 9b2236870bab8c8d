// SPDX-License-Identifier: MIT
#include "wakecup/lid/SudoersRule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/Process.h"
#include "support/FakeAdminShell.h"
#include "support/FakeFileSystem.h"
#include "wakecup/lid/LidTestSupport.h"

namespace wakecup::testing {
namespace {

// The tests that run this program skip themselves when it is absent.
constexpr const char* kVisudo = "/usr/sbin/visudo";

bool runCommand(const std::vector<std::string>& command) {
    return !command.empty() &&
           platform::runProcess(command.front(), {command.begin() + 1, command.end()}).succeeded();
}

// Runs the administrator command as it is: the tests already run as root, so only the prompt is
// left out.
class PlainShell final : public platform::AdminShell {
  public:
    bool run(const std::vector<std::string>& command) override {
        commands.push_back(command);
        return runCommand(command);
    }
    std::vector<std::vector<std::string>> commands;
};

// User names that would break out of a naively quoted word or script string.
const std::vector<std::string> kHostileNames = {
    "o'brien",
    "a\nb",
    "$(touch PWNED)",
    "`touch PWNED`",
    "x'; touch PWNED; '",
    "back\\slash",
    "dq\"uote",
    "'",
    "''",
    "\\\"'",
};

// --- The rule text -------------------------------------------------------------------------

constexpr std::uint32_t kAlice = 1000;
// The expectations below spell the user ids out, as in "#1001" and "wakecup-1000", so the
// constants and those literals have to change together.
constexpr std::uint32_t kBob = 1001;

TEST(SudoersRuleText, IsTwoGrantLinesForTheUserIdWithTheDisableLineFirstAndNoFinalLineFeed) {
    const auto text =
        SudoersRule::ruleText(SudoersRule::sudoersUser(kAlice), "/usr/bin/wakecup-lid");
    EXPECT_EQ(text,
              "#1000 ALL=(root) NOPASSWD: /usr/bin/wakecup-lid restore\n"
              "#1000 ALL=(root) NOPASSWD: /usr/bin/wakecup-lid prevent");
    EXPECT_EQ(text.size(), 111u);
    for (std::string user : {"a", "bob", "averyveryverylongusername"}) {
        EXPECT_EQ(SudoersRule::ruleText(user, "/usr/bin/wakecup-lid").size(), 101 + 2 * user.size())
            << user;
    }
}

// --- isInstalled ---------------------------------------------------------------------------

struct InstalledCase {
    const char* name;
    // No value means that no file is put into the fake file system.
    std::optional<platform::FileAttributes> attributes;
    bool installed;
    // Where the file is; this user's rule file when empty.
    std::string path = {};
};

// Runs the check against a fake file system, so owners and groups can be chosen freely without
// changing real files.
class SudoersRuleInstalledTest : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(SudoersRuleInstalledTest, FollowsOwnerGroupAndPermissions) {
    auto fileSystem = std::make_shared<FakeFileSystem>();
    if (GetParam().attributes) {
        const auto path =
            GetParam().path.empty() ? "/etc/sudoers.d/wakecup-lid-1000" : GetParam().path;
        fileSystem->items[path] = *GetParam().attributes;
    }
    SudoersRule rule(platform::linuxToolPaths("/usr"), fileSystem,
                     std::make_shared<FakeAdminShell>(), [] { return kAlice; });
    EXPECT_EQ(rule.isInstalled(), GetParam().installed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SudoersRuleInstalledTest,
    ::testing::Values(
        InstalledCase{"root_0440", platform::FileAttributes{0, 0, 0440, false}, true},
        InstalledCase{"perm_0444", platform::FileAttributes{0, 0, 0444, false}, false},
        InstalledCase{"perm_0640", platform::FileAttributes{0, 0, 0640, false}, false},
        InstalledCase{"perm_0400", platform::FileAttributes{0, 0, 0400, false}, false},
        InstalledCase{"owner_501", platform::FileAttributes{501, 0, 0440, false}, false},
        InstalledCase{"group_20", platform::FileAttributes{0, 20, 0440, false}, false},
        InstalledCase{"setuid_04440", platform::FileAttributes{0, 0, 04440, false}, true},
        InstalledCase{"no_file", std::nullopt, false},
        InstalledCase{"only_another_users_rule", platform::FileAttributes{0, 0, 0440, false}, false,
                      "/etc/sudoers.d/wakecup-lid-1001"},
        InstalledCase{"only_this_users_rule_of_earlier_versions",
                      platform::FileAttributes{0, 0, 0440, false}, false,
                      "/etc/sudoers.d/wakecup-1000"},
        InstalledCase{"only_the_shared_rule_of_older_versions",
                      platform::FileAttributes{0, 0, 0440, false}, false,
                      "/etc/sudoers.d/wakecup"}),
    [](const auto& test) { return std::string(test.param.name); });

// Uses real files and one long-lived rule object, so an answer remembered from an earlier call
// would fail one of the later checks.
TEST(SudoersRuleInstalled, IgnoresContentAndIsReadAfreshEachTime) {
    TempDir root;
    auto paths = platform::linuxToolPaths("/usr");
    // This is the base path. The file that is really checked has the user id appended, which is
    // why the test writes to rule.rulePath() and not to this path.
    paths.sudoersRule = root / "wakecup";
    SudoersRule rule(paths, std::make_shared<platform::PosixFileSystem>(),
                     std::make_shared<FakeAdminShell>(), [] { return 0u; });
    EXPECT_FALSE(rule.isInstalled());
    writeFile(rule.rulePath(), "", 0440);  // empty, and we are root: owner and group 0
    EXPECT_TRUE(rule.isInstalled());
    ::chmod(rule.rulePath().c_str(), 0644);
    EXPECT_FALSE(rule.isInstalled());
}

// --- Quoting -------------------------------------------------------------------------------

TEST(SudoersRuleQuoting, RuleAndPathsTravelAsArgumentsAndNeverAsScript) {
    const auto paths = platform::linuxToolPaths("/usr");
    // The script is the same whatever the rule holds.
    const auto script = SudoersRule::installCommand("x", paths, "/a", "/b").at(2);
    for (const auto& user : kHostileNames) {
        const auto rule = SudoersRule::ruleText(user, paths.lidHelper);
        const auto command = SudoersRule::installCommand(
            rule, paths, "/etc/sudoers.d/wakecup-lid-1000", "/etc/sudoers.d/wakecup-1000");
        EXPECT_EQ(command, (std::vector<std::string>{"/bin/sh", "-c", script, "sh", rule,
                                                     "/etc/sudoers.d/wakecup-lid-1000",
                                                     "/etc/sudoers.d/wakecup-1000"}))
            << user;
    }
}

TEST(SudoersRuleQuoting, InstallScriptChecksWithVisudoThenMovesAndSetsOwnerAndMode) {
    auto paths = platform::linuxToolPaths("/usr");
    EXPECT_EQ(SudoersRule::installCommand("a'b", paths, "/x/wakecup-lid-7", "/x/wakecup-7")[2],
              "tmpfile=$(/usr/bin/mktemp) && trap '/bin/rm -f \"$tmpfile\"' EXIT && "
              "/usr/bin/printf %s \"$1\" > \"$tmpfile\" && /usr/sbin/visudo -cf \"$tmpfile\" && "
              "/bin/mv \"$tmpfile\" \"$2\" && /bin/chmod 0440 \"$2\" && "
              "/bin/chown root:root \"$2\" && /bin/rm -f -- \"$3\"");
}

// --- Real visudo and a real shell ------------------------------------------------------------

TEST(SudoersRuleVisudo, AcceptsTheGeneratedRuleAndRejectsABrokenOne) {
    if (!std::filesystem::exists(kVisudo)) {
        GTEST_SKIP() << "visudo is not installed";
    }
    TempDir dir;
    writeFile(dir / "good",
              SudoersRule::ruleText(SudoersRule::sudoersUser(kAlice), "/usr/bin/wakecup-lid"),
              0440);
    EXPECT_TRUE(platform::runProcess(kVisudo, {"-cf", dir / "good"}).succeeded());
    writeFile(dir / "broken", "alice ALL=(root NOPASSWD: /usr/bin/wakecup-lid restore", 0440);
    EXPECT_FALSE(platform::runProcess(kVisudo, {"-cf", dir / "broken"}).succeeded());
}

class SudoersRuleShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kVisudo)) {
            GTEST_SKIP() << "visudo is not installed";
        }
        if (geteuid() != 0) {
            GTEST_SKIP() << "chown to root needs root";
        }
        paths_ = platform::linuxToolPaths("/usr");
        std::filesystem::create_directories(root_.path() / "etc/sudoers.d");
        std::filesystem::create_directories(tmp_.path());
        paths_.sudoersRule = root_ / "etc/sudoers.d/wakecup-lid";
        paths_.oldSudoersRule = root_ / "etc/sudoers.d/wakecup";
        // mktemp creates its file under TMPDIR, which the child inherits.
        const char* old = std::getenv("TMPDIR");
        oldTmpDir_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldTmpDir_) {
            ::setenv("TMPDIR", oldTmpDir_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    bool tmpIsEmpty() const { return std::filesystem::is_empty(tmp_.path()); }

    TempDir root_;
    TempDir tmp_;
    // No value stands for a variable that was not set, as distinct from one set to an empty
    // string.
    std::optional<std::string> oldTmpDir_;
    platform::ToolPaths paths_;
};

TEST_F(SudoersRuleShellTest, InstallCommandLeavesARootOwned0440FileOfTheRuleBytes) {
    const auto target = SudoersRule::rulePath(paths_, kAlice);
    writeFile(target, "old rule", 0644);  // replaced, not appended to
    const auto text =
        SudoersRule::ruleText(SudoersRule::sudoersUser(kAlice), "/usr/bin/wakecup-lid");
    ASSERT_TRUE(runCommand(SudoersRule::installCommand(text, paths_, target, "")));

    struct stat info{};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(info.st_size, 111);
    EXPECT_EQ(readFile(target), text);
    EXPECT_TRUE(tmpIsEmpty()) << "the temporary file is moved away";
}

TEST_F(SudoersRuleShellTest, AnyRuleTextLandsByteForByteAndIsNeverRunAsShellCode) {
    paths_.visudo = "/bin/true";  // lets through what the real one would refuse
    const auto target = SudoersRule::rulePath(paths_, kAlice);
    for (const auto& user : kHostileNames) {
        const auto text = SudoersRule::ruleText(user, "/usr/bin/wakecup-lid");
        ASSERT_TRUE(runCommand(SudoersRule::installCommand(text, paths_, target, ""))) << user;
        EXPECT_EQ(readFile(target), text) << user;
    }
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "PWNED"));
}

TEST_F(SudoersRuleShellTest, RuleRejectedByVisudoLeavesTheExistingFileAndNoTemporaryFile) {
    const auto target = SudoersRule::rulePath(paths_, kAlice);
    writeFile(target, "existing", 0440);
    EXPECT_FALSE(
        runCommand(SudoersRule::installCommand("#1000 ALL=(root NOPASSWD: x", paths_, target, "")));
    EXPECT_EQ(readFile(target), "existing");
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(SudoersRuleShellTest, InstallWritesTheRuleThroughTheAdministratorShellAndAgainWhenPresent) {
    paths_.lidHelper = "/usr/bin/true";  // a root-owned program in root-owned directories
    auto shell = std::make_shared<PlainShell>();
    SudoersRule rule(paths_, std::make_shared<platform::PosixFileSystem>(), shell,
                     [] { return kAlice; });
    ASSERT_TRUE(rule.install());
    EXPECT_EQ(readFile(rule.rulePath()), SudoersRule::ruleText("#1000", "/usr/bin/true"));
    EXPECT_TRUE(rule.isInstalled());
    EXPECT_TRUE(rule.install());
    EXPECT_EQ(shell->commands.size(), 2u);
}

TEST_F(SudoersRuleShellTest, EachUserHasTheirOwnRuleAndAnotherUsersInstallKeepsIt) {
    paths_.lidHelper = "/usr/bin/true";
    auto fileSystem = std::make_shared<platform::PosixFileSystem>();
    auto shell = std::make_shared<PlainShell>();
    SudoersRule alice(paths_, fileSystem, shell, [] { return kAlice; });
    SudoersRule bob(paths_, fileSystem, shell, [] { return kBob; });
    ASSERT_TRUE(alice.install());
    EXPECT_FALSE(bob.isInstalled()) << "alice's rule does not grant bob anything";
    ASSERT_TRUE(bob.install());
    EXPECT_TRUE(alice.isInstalled());
    EXPECT_TRUE(bob.isInstalled());
    EXPECT_EQ(readFile(alice.rulePath()), SudoersRule::ruleText("#1000", "/usr/bin/true"));
    EXPECT_EQ(readFile(bob.rulePath()), SudoersRule::ruleText("#1001", "/usr/bin/true"));
}

TEST_F(SudoersRuleShellTest, InstallTakesAwayThisUsersRuleOfEarlierVersionsOnly) {
    paths_.lidHelper = "/usr/bin/true";
    const auto aliceOld = SudoersRule::oldRulePath(paths_, kAlice);
    const auto bobOld = SudoersRule::oldRulePath(paths_, kBob);
    writeFile(aliceOld, "#1000 ALL=(root) NOPASSWD: /usr/bin/true -a disablesleep 1", 0440);
    writeFile(bobOld, "#1001 ALL=(root) NOPASSWD: /usr/bin/true -a disablesleep 1", 0440);
    SudoersRule alice(paths_, std::make_shared<platform::PosixFileSystem>(),
                      std::make_shared<PlainShell>(), [] { return kAlice; });
    EXPECT_FALSE(alice.isInstalled()) << "a rule of an earlier version does not count";
    ASSERT_TRUE(alice.install());
    EXPECT_TRUE(alice.isInstalled());
    EXPECT_FALSE(std::filesystem::exists(aliceOld));
    EXPECT_TRUE(std::filesystem::exists(bobOld));
}

// --- install() through a fake administrator shell --------------------------------------------

class SudoersRuleInstallTest : public ::testing::Test {
  protected:
    SudoersRuleInstallTest() {
        paths_ = platform::linuxToolPaths("/usr");
        fileSystem_->addDirectory("/", 0, 0, 0755);
        fileSystem_->addDirectory("/usr", 0, 0, 0755);
        fileSystem_->addDirectory("/usr/libexec", 0, 0, 0755);
        fileSystem_->addDirectory("/usr/libexec/wakecup", 0, 0, 0755);
        fileSystem_->addFile("/usr/libexec/wakecup/wakecup-lid", 0, 0, 0755);
    }
    SudoersRule makeRule(std::uint32_t user = kAlice) {
        return SudoersRule(paths_, fileSystem_, shell_, [user] { return user; });
    }

    platform::ToolPaths paths_;
    // Created by the member initializer, so the object already exists when the constructor body
    // adds entries to it.
    std::shared_ptr<FakeFileSystem> fileSystem_ = std::make_shared<FakeFileSystem>();
    std::shared_ptr<FakeAdminShell> shell_ = std::make_shared<FakeAdminShell>();
};

TEST_F(SudoersRuleInstallTest, RunsTheInstallCommandAndAnswersWithTheInstalledCheck) {
    shell_->onRun = [this](const std::vector<std::string>&) {
        fileSystem_->addFile("/etc/sudoers.d/wakecup-lid-1000", 0, 0, 0440);
    };
    EXPECT_TRUE(makeRule().install());
    ASSERT_EQ(shell_->commands.size(), 1u);
    EXPECT_EQ(shell_->commands[0],
              SudoersRule::installCommand(SudoersRule::ruleText("#1000", paths_.lidHelper), paths_,
                                          "/etc/sudoers.d/wakecup-lid-1000",
                                          "/etc/sudoers.d/wakecup-1000"));
}

TEST_F(SudoersRuleInstallTest, FailsWhenTheShellFailsOrTheFileIsNotInPlaceAfterwards) {
    shell_->result = false;  // cancelled, or a step failed
    fileSystem_->addFile("/etc/sudoers.d/wakecup-lid-1000", 0, 0, 0440);
    EXPECT_FALSE(makeRule().install()) << "a failing script counts even with a rule present";

    shell_->result = true;
    fileSystem_->addFile("/etc/sudoers.d/wakecup-lid-1000", 0, 0, 0644);
    EXPECT_FALSE(makeRule().install());
    EXPECT_EQ(shell_->commands.size(), 2u);
}

struct RefusalCase {
    const char* name;
    // Receives references to the fixture's own objects and changes them in place.
    std::function<void(FakeFileSystem&, platform::ToolPaths&)> arrange;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class SudoersRuleRefusalTest : public SudoersRuleInstallTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SudoersRuleRefusalTest, RefusesWithoutAskingForRights) {
    GetParam().arrange(*fileSystem_, paths_);
    EXPECT_FALSE(makeRule().install());
    EXPECT_TRUE(shell_->commands.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ProgramNotRootOnly, SudoersRuleRefusalTest,
    ::testing::Values(
        RefusalCase{
            "program_owned_by_user",
            [](auto& fs, auto&) { fs.addFile("/usr/libexec/wakecup/wakecup-lid", 1000, 0, 0755); }},
        RefusalCase{
            "program_group_writable",
            [](auto& fs, auto&) { fs.addFile("/usr/libexec/wakecup/wakecup-lid", 0, 0, 0775); }},
        RefusalCase{
            "program_world_writable",
            [](auto& fs, auto&) { fs.addFile("/usr/libexec/wakecup/wakecup-lid", 0, 0, 0757); }},
        RefusalCase{
            "parent_owned_by_user",
            [](auto& fs, auto&) { fs.addDirectory("/usr/libexec/wakecup", 1000, 1000, 0755); }},
        RefusalCase{"grandparent_world_writable",
                    [](auto& fs, auto&) { fs.addDirectory("/usr/libexec", 0, 0, 0777); }},
        RefusalCase{"root_dir_group_writable",
                    [](auto& fs, auto&) { fs.addDirectory("/", 0, 0, 0775); }},
        RefusalCase{"symbolic_link_on_the_way",  // a link's own mode reads 0777
                    [](auto& fs, auto&) { fs.addFile("/usr/libexec", 0, 0, 0777); }},
        RefusalCase{"program_missing",
                    [](auto& fs, auto&) { fs.items.erase("/usr/libexec/wakecup/wakecup-lid"); }},
        RefusalCase{"program_is_a_directory",
                    [](auto& fs, auto&) {
                        fs.addDirectory("/usr/libexec/wakecup/wakecup-lid", 0, 0, 0755);
                    }},
        RefusalCase{"relative_path",
                    [](auto&, auto& paths) { paths.lidHelper = "libexec/wakecup/wakecup-lid"; }},
        RefusalCase{"dot_dot_in_path",
                    [](auto&, auto& paths) {
                        paths.lidHelper = "/usr/libexec/wakecup/../wakecup/wakecup-lid";
                    }},
        RefusalCase{"tool_path_with_a_space",
                    [](auto&, auto& paths) { paths.sudoersRule = "/etc/sudoers.d/wake cup"; }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace wakecup::testing
