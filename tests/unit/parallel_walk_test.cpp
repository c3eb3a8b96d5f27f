#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <random>
#include <thread>

#include "analysis/analysis.h"
#include "fake_tree.h"
#include "walk_equivalence.h"
#include "files/file_walk.h"
#include "files/safe_deletion.h"
#include "files/walk_pool.h"
#include "records/records_json.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;
using testing::randomWalkRule;
using testing::statusText;
using testing::expectPoolsMatchTheSequentialWalk;

// A random tree under root: folders up to four deep with random fan-out,
// files of random sizes and ages, links to folders and files outside, and
// folders that cannot be opened.
void plantRandomTree(FakeMachine& m, std::mt19937& random, const std::string& root) {
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    m.file(R"(C:\Outside\kept.bin)", 1000);
    struct Pending {
        std::string path;
        int depth;
    };
    std::vector<Pending> pending{{root, 0}};
    m.folder(root);
    int serial = 0;
    while (!pending.empty()) {
        const Pending folder = pending.back();
        pending.pop_back();
        for (int i = pick(0, 6); i > 0; --i) {
            m.file(folder.path + "\\f" + std::to_string(serial++) + ".tmp", static_cast<std::size_t>(pick(0, 5000)),
                   std::chrono::hours(pick(0, 72)));
        }
        if (pick(0, 9) == 0) m.link(folder.path + "\\link" + std::to_string(serial++), R"(C:\Outside)");
        if (pick(0, 9) == 0) {
            std::filesystem::create_symlink(m.host(R"(C:\Outside\kept.bin)"),
                                            m.host(folder.path + "\\filelink" + std::to_string(serial++)));
        }
        if (folder.depth == 4) continue;
        for (int i = pick(folder.depth == 0 ? 1 : 0, folder.depth == 0 ? 12 : 4); i > 0; --i) {
            const std::string child = folder.path + "\\d" + std::to_string(serial++);
            m.folder(child);
            if (pick(0, 14) == 0) m.os.denyAccess(child);
            pending.push_back({child, folder.depth + 1});
        }
    }
}

// The parallel sum and the parallel Analyze give what the sequential walk
// gives, to the byte, on many random trees and pool sizes.
TEST(ParallelWalk, MatchesTheSequentialWalkOnRandomTrees) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        FakeMachine m;
        std::mt19937 random(seed);
        plantRandomTree(m, random, R"(C:\R\one)");
        plantRandomTree(m, random, R"(C:\R\two)");
        const CleanRule rule = randomWalkRule({R"(C:\R\one)", R"(C:\R\missing)", R"(C:\R\two)"}, seed % 3 == 0 ? 24 : 0);

        (void)expectPoolsMatchTheSequentialWalk(m.os, m.os, rule, {2u, 3u, 4u, 8u},
                                                [&](WalkPool* pool) { return AnalysisSystem(m.os, pool); });
    }
}

// Each part of a pooled walk gathers without a lock: its visitors are made
// on the caller's thread and never called from two threads at once, and
// every eligible file goes to exactly one part.
TEST(ParallelWalk, EachPartIsMadeByTheCallerAndVisitedByOneThreadAtATime) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        FakeMachine m;
        std::mt19937 random(seed);
        plantRandomTree(m, random, R"(C:\R)");
        // Subtrees deeper than the split goes, left to the pool's tasks
        // whatever the random tree holds.
        m.file(R"(C:\R\deep1\a\b\c\x.tmp)", 1);
        m.file(R"(C:\R\deep2\a\b\c\y.tmp)", 2);
        const CleanRule rule = randomWalkRule({R"(C:\R)"}, 0);
        std::int64_t alone = 0;
        const RuleVisitors count{[&](const WalkEntry&) { ++alone; }, {}};
        (void)walkRuleFiles(m.os, m.os, UserContentGuard::forFolders({}), R"(C:\R)", rule,
                            {.visitors = [&] { return count; }});

        struct Part {
            std::atomic<bool> busy{false};
            std::int64_t files = 0;
        };
        std::deque<Part> parts;
        std::atomic<int> overlaps{0};
        bool madeElsewhere = false;
        const std::thread::id caller = std::this_thread::get_id();
        WalkPool pool(4);
        RuleWalkOptions options{.pool = &pool};
        options.visitors = [&] {
            madeElsewhere = madeElsewhere || std::this_thread::get_id() != caller;
            Part* part = &parts.emplace_back();
            return RuleVisitors{[part, &overlaps](const WalkEntry&) {
                                    if (part->busy.exchange(true)) ++overlaps;
                                    ++part->files;
                                    std::this_thread::yield();
                                    part->busy = false;
                                },
                                {}};
        };
        (void)walkRuleFiles(m.os, m.os, UserContentGuard::forFolders({}), R"(C:\R)", rule, options);
        EXPECT_FALSE(madeElsewhere);
        EXPECT_EQ(overlaps.load(), 0);
        EXPECT_GT(parts.size(), 1u);
        std::int64_t files = 0;
        for (const Part& part : parts) files += part.files;
        EXPECT_EQ(files, alone);
    }
}

// Every file of a planted tree whose serial number is a multiple of five is
// held by another program.
void holdSomeFiles(FakeMachine& m, const std::string& root) {
    const auto base = m.host(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !name.starts_with('f') || !name.ends_with(".tmp")) continue;
        if (std::stoi(name.substr(1)) % 5 != 0) continue;
        std::string path = root + "\\" + std::filesystem::relative(entry.path(), base).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        m.os.lockFile(path);
    }
}

// Everything left under a folder, as sorted relative paths.
std::vector<std::string> whatIsLeft(const FakeMachine& m, const std::string& root) {
    std::vector<std::string> left;
    const auto base = m.host(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
        left.push_back(std::filesystem::relative(entry.path(), base).string());
    }
    std::sort(left.begin(), left.end());
    return left;
}

// The clean on a pool deletes what the clean on one thread deletes, leaves
// the same folders, and counts and reports as it does, on random trees with
// held files, links and folders that cannot be opened.
TEST(ParallelWalk, CleansAsOneThreadDoesOnRandomTrees) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        for (const std::size_t threads : {2u, 3u, 8u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads");
            FakeMachine one;
            FakeMachine many;
            for (FakeMachine* m : {&one, &many}) {
                std::mt19937 random(seed);
                plantRandomTree(*m, random, R"(C:\R)");
                holdSomeFiles(*m, R"(C:\R)");
            }
            const CleanRule rule = randomWalkRule({R"(C:\R)"}, seed % 3 == 0 ? 24 : 0);

            const PathCleanOutcome alone = cleanRulePath(one.os, one.os, UserContentGuard::forSystem(one.os, one.os), R"(C:\R)", {R"(C:\R)"}, rule);
            WalkPool pool(threads);
            const PathCleanOutcome pooled = cleanRulePath(many.os, many.os, UserContentGuard::forSystem(many.os, many.os), R"(C:\R)", {R"(C:\R)"}, rule, &pool);

            EXPECT_EQ(pooled.counters.processed, alone.counters.processed);
            EXPECT_EQ(pooled.counters.inUse, alone.counters.inUse);
            EXPECT_EQ(pooled.counters.failed, alone.counters.failed);
            EXPECT_EQ(statusText(pooled.status), statusText(alone.status));
            EXPECT_EQ(whatIsLeft(many, R"(C:\R)"), whatIsLeft(one, R"(C:\R)"));
            EXPECT_TRUE(many.exists(R"(C:\Outside\kept.bin)"));
            // The trees differ in what they hold, not in whether anything was done.
            if (seed == 1) {
                EXPECT_GT(alone.counters.processed, 0);
                EXPECT_GT(alone.counters.inUse, 0);
            }
        }
    }
}

// A folder with more subfolders than the split may hold pieces for is left
// whole to one task: the answers stay the sequential walk's.
TEST(ParallelWalk, AFolderTooWideToSplitIsWalkedWhole) {
    FakeMachine one;
    FakeMachine many;
    for (FakeMachine* m : {&one, &many}) {
        m->file(R"(C:\R\top.tmp)", 7);
        for (int i = 0; i < 2100; ++i) m->file(R"(C:\R\wide\d)" + std::to_string(i) + R"(\f.tmp)", 3);
        m->os.lockFile(R"(C:\R\wide\d17\f.tmp)");
    }
    const CleanRule rule = randomWalkRule({R"(C:\R)"}, 0);
    WalkPool pool(2);
    const RuleFilesSum sum = sumRuleFiles(many.os, many.os, UserContentGuard::forSystem(many.os, many.os), R"(C:\R)", rule, {.pool = &pool});
    EXPECT_EQ(statusText(sum.status), "ok");
    EXPECT_EQ(sum.files, 2101);
    EXPECT_EQ(sum.bytes, 7 + 2100 * 3);

    const PathCleanOutcome alone = cleanRulePath(one.os, one.os, UserContentGuard::forSystem(one.os, one.os), R"(C:\R)", {R"(C:\R)"}, rule);
    const PathCleanOutcome pooled = cleanRulePath(many.os, many.os, UserContentGuard::forSystem(many.os, many.os), R"(C:\R)", {R"(C:\R)"}, rule, &pool);
    EXPECT_EQ(pooled.counters.processed, 2100);
    EXPECT_EQ(pooled.counters.inUse, 1);
    EXPECT_EQ(pooled.counters.processed, alone.counters.processed);
    EXPECT_EQ(whatIsLeft(many, R"(C:\R)"), whatIsLeft(one, R"(C:\R)"));
    EXPECT_EQ(whatIsLeft(many, R"(C:\R)"), (std::vector<std::string>{"wide", "wide/d17", "wide/d17/f.tmp"}));
}

TEST(ParallelWalk, ACancelledTokenGivesTheSequentialAnswer) {
    FakeMachine m;
    std::mt19937 random(7);
    plantRandomTree(m, random, R"(C:\R)");
    CancellationSource source;
    source.cancel();
    WalkPool pool(3);
    const CleanRule rule = randomWalkRule({R"(C:\R)"}, 0);
    const RuleFilesSum sum = sumRuleFiles(m.os, m.os, UserContentGuard::forSystem(m.os, m.os), R"(C:\R)", rule,
                                            {.cancellation = source.token(), .pool = &pool});
    EXPECT_EQ(statusText(sum.status), "error: işlem iptal edildi");
    EXPECT_EQ(analyzeRules(AnalysisSystem(m.os, &pool), source.token(), {rule}, m.os.now()).error().text(),
              "analiz kullanıcı tarafından iptal edildi");
}

TEST(WalkPool, RunsEveryTaskOnceBatchAfterBatch) {
    for (const std::size_t threads : {0u, 1u, 2u, 5u}) {
        WalkPool pool(threads);
        for (int batch = 0; batch < 20; ++batch) {
            std::vector<std::atomic<int>> runs(37);
            std::vector<std::function<void()>> tasks;
            for (auto& counter : runs) tasks.emplace_back([&counter] { ++counter; });
            pool.runAll(tasks);
            for (const auto& counter : runs) ASSERT_EQ(counter.load(), 1) << threads << " threads";
        }
    }
}

// One pool serves every operation of an App: batches run at once from
// several callers each run every task once, and each caller returns only
// when its own batch is done.
TEST(WalkPool, ServesSeveralCallersAtOnce) {
    for (const std::size_t threads : {1u, 2u, 4u}) {
        WalkPool pool(threads);
        std::atomic<int> wrong{0};
        std::vector<std::thread> callers;
        for (int caller = 0; caller < 4; ++caller) {
            callers.emplace_back([&] {
                for (int batch = 0; batch < 20; ++batch) {
                    std::vector<std::atomic<int>> runs(23);
                    std::vector<std::function<void()>> tasks;
                    for (auto& counter : runs) tasks.emplace_back([&counter] { ++counter; });
                    pool.runAll(tasks);
                    for (const auto& counter : runs) {
                        if (counter.load() != 1) ++wrong;
                    }
                }
            });
        }
        for (std::thread& caller : callers) caller.join();
        EXPECT_EQ(wrong.load(), 0) << threads << " threads";
    }
}

}  // namespace
}  // namespace tidora
