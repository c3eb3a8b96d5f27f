#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "common/json.h"
#include "files/file_walk.h"
#include "files/walk_pool.h"
#include "records/records_json.h"

// What the walks on a pool must give: the sequential walk's sums and the
// sequential Analyze's report, to the byte. Shared by the tests on the fake
// system and on the real directory reads.
namespace tidora::testing {

inline CleanRule randomWalkRule(std::vector<std::string> paths, std::int64_t minAgeHours) {
    CleanRule rule;
    rule.key = "random";
    rule.name = "Rastgele";
    rule.category = "Test";
    rule.handler = RuleHandler::Filesystem;
    rule.minAgeHours = minAgeHours;
    rule.risk = 10;
    rule.paths = List<std::string>(std::move(paths));
    return rule;
}

inline std::string statusText(const Status& status) { return status ? "ok" : "error: " + status.error().text(); }

// Every path of the rule summed on pools of the given sizes against one
// walk after the other, then the rule analysed on pools of 2 and 4 threads
// against one thread; system(pool) gives the analysis its roles. Gives the
// sequential report, for what a caller expects of it besides.
template <class SystemFor>
Result<ScanReport> expectPoolsMatchTheSequentialWalk(const os::FileSystem& fs, const os::Clock& clock, const CleanRule& rule,
                                       std::initializer_list<std::size_t> sumThreads, SystemFor system) {
    // No folder of the user's lies in the trees these walks compare.
    const UserContentGuard guard = UserContentGuard::forFolders({});
    for (const std::string& path : rule.paths) {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
        const RuleVisitors count{[&](const WalkEntry& entry) {
                                     bytes += entry.info.size;
                                     ++files;
                                 },
                                 {}};
        const Status walked = walkRuleFiles(fs, clock, guard, path, rule, {.visitors = [&] { return count; }});
        for (const std::size_t threads : sumThreads) {
            WalkPool pool(threads);
            const RuleFilesSum sum = sumRuleFiles(fs, clock, guard, path, rule, {.pool = &pool});
            EXPECT_EQ(sum.bytes, bytes) << path << " on " << threads;
            EXPECT_EQ(sum.files, files) << path << " on " << threads;
            EXPECT_EQ(statusText(sum.status), statusText(walked)) << path << " on " << threads;
        }
    }

    WalkPool oneThread(1);
    const auto sequential = analyzeRules(system(&oneThread), CancellationToken(), {rule}, clock.now());
    if (!sequential) {
        ADD_FAILURE() << sequential.error().text();
        return sequential;
    }
    for (const std::size_t threads : {2u, 4u}) {
        WalkPool pool(threads);
        const auto parallel = analyzeRules(system(&pool), CancellationToken(), {rule}, clock.now());
        EXPECT_TRUE(parallel) << parallel.error().text();
        if (parallel) {
            EXPECT_EQ(dumpCompact(toJson(*parallel)), dumpCompact(toJson(*sequential))) << threads << " threads";
        }
    }
    return sequential;
}

}  // namespace tidora::testing
