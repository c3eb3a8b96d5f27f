#include "clean/rule_execution.h"
#include "files/safe_deletion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "fake_tree.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;

CleanRule filesystemRule(std::vector<std::string> paths, std::int64_t minAgeHours = 0) {
    CleanRule rule;
    rule.key = "test";
    rule.name = "Test Kuralı";
    rule.handler = RuleHandler::Filesystem;
    rule.minAgeHours = minAgeHours;
    rule.paths = List<std::string>(std::move(paths));
    return rule;
}

TEST(MeasuredGain, FreeSpaceReadingsBecomeAGain) {
    const Result<std::uint64_t> failed = fail("okunamadı");
    constexpr std::uint64_t kInt64Max = INT64_MAX;
    struct Case {
        const char* what;
        Result<std::uint64_t> before, after;
        std::optional<std::int64_t> gain;
    };
    const Case cases[] = {
        {"grew", 100, 350, 250},
        {"unchanged", 100, 100, 0},
        {"shrank: no gain, never negative", 350, 100, 0},
        {"the whole counter range", 0, kInt64Max, INT64_MAX},
        {"beyond the counter range: capped", 0, kInt64Max + 1, INT64_MAX},
        {"the largest reading", 0, UINT64_MAX, INT64_MAX},
        {"first reading failed", failed, 100, std::nullopt},
        {"second reading failed", 100, failed, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(measuredGain(c.before, c.after), c.gain) << c.what;
}

TEST(safeTarget, RootsAreNeverTargets) {
    // Even when an allowed root is a drive or share root, the root itself is refused.
    const std::vector<std::string> wide = {R"(C:\)", "D:", R"(\\host\share)"};
    for (const char* root : {R"(C:\)", "C:", "c:/", "D:", R"(D:\)", R"(\\host\share)", R"(\\host\share\)", ""}) {
        EXPECT_FALSE(isSafeTarget(root, wide)) << root;
    }
    EXPECT_TRUE(isSafeTarget(R"(C:\Windows\x)", wide));
    EXPECT_TRUE(isSafeTarget(R"(\\host\share\x)", wide));

    const std::vector<std::string> temp = {R"(C:\Users\A\AppData\Local\Temp)", "relative"};
    const std::pair<const char*, bool> cases[] = {
        {R"(C:\Users\A\AppData\Local\Temp)", true},
        {R"(C:\Users\A\AppData\Local\Temp\x\y.tmp)", true},
        {R"(c:\users\a\appdata\local\temp\X)", true},
        {R"(C:\Users\A\AppData\Local\Temp\..\Other)", false},
        {R"(C:\Users\A\AppData\Local\Temp2)", false},
        {R"(C:\Windows\x)", false},
        {R"(relative\x)", false},
    };
    for (const auto& [path, safe] : cases) EXPECT_EQ(isSafeTarget(path, temp), safe) << path;
}

class CleanPathTest : public ::testing::Test {
protected:
    PathCleanOutcome clean(const std::string& target, std::int64_t minAge = 0) {
        return cleanRulePath(m_.os, m_.os, UserContentGuard::forSystem(m_.os, m_.os), target, {target}, filesystemRule({target}, minAge));
    }

    FakeMachine m_;
};

TEST_F(CleanPathTest, DeletesEligibleFilesAndPrunesEmptiedFolders) {
    m_.file(R"(C:\T\a.tmp)", 100, 48h);
    m_.file(R"(C:\T\sub\deep\b.tmp)", 50, 48h);
    m_.file(R"(C:\T\keep\young.tmp)", 7, 1h);
    m_.folder(R"(C:\T\empty)");
    const auto outcome = clean(R"(C:\T)", 24);
    EXPECT_TRUE(outcome.status);
    EXPECT_EQ(outcome.counters.processed, 2);
    EXPECT_GE(outcome.counters.freedBytes, 150);
    EXPECT_EQ(outcome.counters.failed, 0);
    EXPECT_FALSE(m_.exists(R"(C:\T\a.tmp)"));
    EXPECT_FALSE(m_.exists(R"(C:\T\sub)"));
    EXPECT_FALSE(m_.exists(R"(C:\T\empty)"));
    EXPECT_TRUE(m_.exists(R"(C:\T\keep\young.tmp)"));
    EXPECT_TRUE(m_.exists(R"(C:\T)"));  // the target itself stays
}

TEST_F(CleanPathTest, LockedFilesAreInUseAndVanishedFilesFailed) {
    m_.file(R"(C:\T\locked.tmp)", 10);
    m_.file(R"(C:\T\vanishing.tmp)", 10);
    m_.file(R"(C:\T\plain.tmp)", 10);
    m_.os.lockFile(R"(C:\T\locked.tmp)");
    m_.os.setBeforeRemoval([&](const std::filesystem::path& host) {
        if (host.filename() == "vanishing.tmp") std::filesystem::remove(host);
    });
    const auto outcome = clean(R"(C:\T)");
    EXPECT_EQ(outcome.counters.processed, 1);
    EXPECT_EQ(outcome.counters.inUse, 1);
    EXPECT_EQ(outcome.counters.failed, 1);
    EXPECT_TRUE(m_.exists(R"(C:\T\locked.tmp)"));
}

TEST_F(CleanPathTest, OutsideTheAllowedRootsNothingHappens) {
    m_.file(R"(C:\T\a.tmp)", 10);
    const auto outcome = cleanRulePath(m_.os, m_.os, UserContentGuard::forSystem(m_.os, m_.os), R"(C:\T)", {R"(C:\Other)"}, filesystemRule({R"(C:\T)"}));
    EXPECT_EQ(outcome.status.error().text(), "temizlik hedefi güvenli sınırlar dışında");
    EXPECT_EQ(outcome.counters.failed, 1);
    EXPECT_TRUE(m_.exists(R"(C:\T\a.tmp)"));
    const auto missing = clean(R"(C:\Missing)");
    EXPECT_TRUE(missing.status);
    EXPECT_EQ(missing.counters.processed + missing.counters.failed, 0);
}

TEST_F(CleanPathTest, LinksInsideTheTargetAreNeitherFollowedNorDeleted) {
    m_.file(R"(C:\Outside\precious.doc)", 10);
    m_.file(R"(C:\T\a.tmp)", 10);
    m_.link(R"(C:\T\link)", R"(C:\Outside)");
    std::filesystem::create_symlink(m_.host(R"(C:\Outside\precious.doc)"), m_.host(R"(C:\T\file-link.doc)"));
    const auto outcome = clean(R"(C:\T)");
    EXPECT_EQ(outcome.counters.processed, 1);
    EXPECT_TRUE(m_.exists(R"(C:\Outside\precious.doc)"));
    EXPECT_TRUE(std::filesystem::is_symlink(m_.host(R"(C:\T\link)")));
}

// Another process swaps a folder of the target for a link to an outside
// folder, over and over, while the clean runs. Deletion goes through the
// folder handles the walk opened, so the outside folder is never touched.
TEST_F(CleanPathTest, FolderSwappedForALinkDuringDeletionCannotRedirectIt) {
    constexpr int kTrials = 40;
    constexpr int kFiles = 150;
    const auto outside = m_.host(R"(C:\Outside)");
    std::int64_t deleted = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        std::filesystem::remove_all(m_.host(R"(C:\T)"));
        std::filesystem::remove_all(outside);
        for (int i = 0; i < kFiles; ++i) {
            m_.file(R"(C:\T\sub\f)" + std::to_string(i) + ".tmp", 1);
            m_.file(R"(C:\Outside\f)" + std::to_string(i) + ".tmp", 1);
        }
        {
            const testing::LinkSwapper swapper(m_.host(R"(C:\T\sub)"), outside);
            deleted += clean(R"(C:\T)").counters.processed;
        }
        for (int i = 0; i < kFiles; ++i) {
            ASSERT_TRUE(std::filesystem::exists(outside / ("f" + std::to_string(i) + ".tmp")))
                << "trial " << trial << " file " << i;
        }
    }
    EXPECT_GT(deleted, 0);  // the clean did run between the swaps
}

TEST(ExecuteRule, MessagesFollowTheCounts) {
    FakeMachine m;
    const auto run = [&](const CleanRule& rule, std::vector<std::string> roots) {
        return executeRule(m.os, roots, nullptr, rule, CleanRequest{});
    };
    m.folder(R"(C:\Empty)");
    auto execution = run(filesystemRule({R"(C:\Empty)", R"(C:\Missing)"}), {R"(C:\Empty)", R"(C:\Missing)"});
    EXPECT_EQ(execution.actions[0].message, "Kurala uygun temizlenecek dosya bulunamadı.");
    EXPECT_TRUE(execution.actions[0].ok);
    EXPECT_TRUE(execution.warnings.empty());

    m.file(R"(C:\A\1)", 5);
    m.file(R"(C:\A\2)", 5);
    m.file(R"(C:\A\3)", 5);
    m.os.lockFile(R"(C:\A\3)");
    execution = run(filesystemRule({R"(C:\A)"}), {R"(C:\A)"});
    EXPECT_EQ(execution.actions[0].message, "2 dosya kalıcı olarak temizlendi (1 kullanımda olan dosya güvenle atlandı).");
    EXPECT_EQ(execution.actions[0].status, ActionStatus::Completed);
    EXPECT_EQ(execution.actions[0].deletedFiles, 2);

    execution = run(filesystemRule({R"(C:\A)"}), {R"(C:\A)"});
    EXPECT_EQ(execution.actions[0].message, "1 dosya Windows/uygulama tarafından kullanımda olduğu için güvenle atlandı.");
    EXPECT_TRUE(execution.actions[0].ok);
    EXPECT_EQ(execution.actions[0].failed, 0);

    m.file(R"(C:\B\1)", 5);
    execution = run(filesystemRule({R"(C:\B)"}), {R"(C:\B)"});
    EXPECT_EQ(execution.actions[0].message, "1 dosya kalıcı olarak temizlendi.");

    m.file(R"(C:\C\1)", 5);
    execution = run(filesystemRule({R"(C:\C)"}), {R"(C:\Elsewhere)"});
    EXPECT_FALSE(execution.actions[0].ok);
    EXPECT_EQ(execution.actions[0].status, ActionStatus::Failed);
    EXPECT_EQ(execution.actions[0].message, "1 dosya temizlenemedi.");
    EXPECT_EQ(execution.warnings, std::vector<std::string>{R"(C:\C: temizlik hedefi güvenli sınırlar dışında)"});

    m.file(R"(C:\D\ok)", 5);
    m.file(R"(C:\D\gone)", 5);
    m.os.setBeforeRemoval([](const std::filesystem::path& host) {
        if (host.filename() == "gone") std::filesystem::remove(host);
    });
    execution = run(filesystemRule({R"(C:\D)"}), {R"(C:\D)"});
    EXPECT_TRUE(execution.actions[0].ok);
    EXPECT_EQ(execution.actions[0].message, "1 dosya işlendi, 1 dosya temizlenemedi.");
}

TEST(ExecuteRule, UnreadableFolderCountsOneFailureAndWarns) {
    FakeMachine m;
    m.file(R"(C:\T\a\x)", 1);
    m.file(R"(C:\T\b\y)", 1);
    m.os.denyAccess(R"(C:\T\b)");
    const auto execution = executeRule(m.os, {R"(C:\T)"}, nullptr, filesystemRule({R"(C:\T)"}), CleanRequest{});
    EXPECT_EQ(execution.warnings, std::vector<std::string>{R"(C:\T: Permission denied)"});
    EXPECT_EQ(execution.actions[0].failed, 1);
    EXPECT_EQ(execution.actions[0].message, "1 dosya işlendi, 1 dosya temizlenemedi.");
}

TEST(RecycleBinRule, Outcomes) {
    FakeMachine m;
    CleanRule rule;
    rule.name = "Geri Dönüşüm Kutusu";
    rule.handler = RuleHandler::RecycleBin;

    m.os.setRecycleBin(os::RecycleBinQuery{0, 0, 0});
    m.os.setEmptyRecycleBinResult(static_cast<std::int32_t>(0x80004005), os::RecycleBinQuery{});
    auto action = executeRecycleBinRule(m.os, rule);
    EXPECT_TRUE(action.ok);  // an empty bin is not emptied at all
    EXPECT_EQ(action.message, "Geri dönüşüm kutusu zaten boş.");

    m.os.setRecycleBin(os::RecycleBinQuery{0, 3000, 3});
    action = executeRecycleBinRule(m.os, rule);
    EXPECT_FALSE(action.ok);
    EXPECT_EQ(action.failed, 1);
    EXPECT_EQ(action.message, "geri dönüşüm kutusu boşaltılamadı: HRESULT 0x80004005");

    m.os.setEmptyRecycleBinResult(0, os::RecycleBinQuery{0, 1000, 1});
    action = executeRecycleBinRule(m.os, rule);
    EXPECT_TRUE(action.ok);
    EXPECT_EQ(action.deletedFiles, 2);
    EXPECT_EQ(action.freedBytes, 2000);
    EXPECT_EQ(action.message, "2 geri dönüşüm kutusu öğesi kalıcı olarak silindi.");

    // Emptied, but the second query fails: everything counted before is gone.
    m.os.setRecycleBin(os::RecycleBinQuery{0, 3000, 3});
    m.os.setEmptyRecycleBinResult(0, fail("shell gone"));
    action = executeRecycleBinRule(m.os, rule);
    EXPECT_EQ(action.deletedFiles, 3);
    EXPECT_EQ(action.freedBytes, 3000);
}

TEST(CommandRule, MeasuresWhatTheToolRemoved) {
    FakeMachine m;
    const std::string cache = R"(C:\Users\Test\AppData\Local\npm-cache)";
    m.file(cache + R"(\a)", 100);
    m.file(cache + R"(\b)", 50);
    m.script(R"(C:\Tools\npm.cmd)", "rm \"" + m.host(cache + R"(\a)").string() + "\"; echo cleaned");
    CleanRule rule;
    rule.name = "npm önbelleği";
    rule.handler = RuleHandler::Command;
    rule.command = R"(C:\Tools\npm.cmd)";
    rule.paths = {cache};
    auto action = executeCommandRule(m.os, rule);
    EXPECT_TRUE(action.ok);
    EXPECT_EQ(action.message, "cleaned");
    EXPECT_EQ(action.deletedFiles, 1);
    EXPECT_GE(action.freedBytes, 100);
    EXPECT_EQ(action.failed, 0);

    m.script(R"(C:\Tools\npm.cmd)", "echo 'npm ERR! nope' >&2; exit 3");
    action = executeCommandRule(m.os, rule);
    EXPECT_FALSE(action.ok);
    EXPECT_EQ(action.status, ActionStatus::Failed);
    EXPECT_EQ(action.message, "npm ERR! nope");
    EXPECT_EQ(action.failed, 0);
    EXPECT_EQ(action.deletedFiles, 0);
}

}  // namespace
}  // namespace tidora
