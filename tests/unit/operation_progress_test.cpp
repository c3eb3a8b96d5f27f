/*
 * Exercises the board that publishes the progress of running operations. A test begins an
 * operation, gets a lease, writes through the lease's progress sink, and reads the result back
 * with a snapshot of the board. The lease's lifetime is the operation's lifetime: destroying it
 * removes the entry, so where leases are held and dropped matters in the tests. Cancellation runs
 * the other way, from the board or a caller's token to the lease. The last test runs a polling
 * reader against several writers.
 */
#include "common/operation_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace tidora {
namespace {

using Clock = std::chrono::system_clock;

TEST(ProgressBoard, ShowsWhatRunsOldestFirstAndForgetsWhatEnded) {
    ProgressBoard board;
    EXPECT_TRUE(board.snapshot().empty());
    // One base time is shared by both operations, so the expected order comes from the one-second
    // offset and not from how fast the test runs.
    const Clock::time_point t0 = Clock::now();
    // Held in an optional so that this lease can be ended by reset() in mid-test, after the inner
    // one has gone.
    auto analysis = std::make_optional(board.begin(OperationKind::Analysis, t0, false));
    {
        const ProgressBoard::Lease clean = board.begin(OperationKind::Clean, t0 + std::chrono::seconds(1), true);
        clean.progress().setPhase(OperationPhase::Deleting);
        clean.progress().beginTarget("Kullanıcı geçici dosyaları", R"(C:\T)");
        clean.progress().enterFolder(&clean, R"(C:\T\sub)");
        clean.progress().fileDone(10);
        clean.progress().filesDone(2, 5);
        clean.progress().fileSkipped();
        clean.progress().addTargets(3);
        clean.progress().targetDone();
        clean.progress().setTotals(4, 25);

        const auto seen = board.snapshot();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].kind, OperationKind::Analysis);
        EXPECT_EQ(seen[1].kind, OperationKind::Clean);
        const ProgressSnapshot& c = seen[1];
        EXPECT_EQ(c.phase, OperationPhase::Deleting);
        EXPECT_EQ(c.target, "Kullanıcı geçici dosyaları");
        EXPECT_EQ(c.path, R"(C:\T\sub)");
        // One file from fileDone plus two from filesDone make 3; their bytes, 10 + 5, make 15. The
        // skipped file is counted apart and adds to neither.
        EXPECT_EQ(c.filesDone, 3);
        EXPECT_EQ(c.bytesDone, 15);
        EXPECT_EQ(c.filesSkipped, 1);
        EXPECT_EQ(c.targetsDone, 1);
        EXPECT_EQ(c.targetsTotal, 3);
        EXPECT_TRUE(c.totalsKnown);
        EXPECT_EQ(c.filesTotal, 4);
        EXPECT_EQ(c.bytesTotal, 25);
        EXPECT_EQ(c.startedAt, t0 + std::chrono::seconds(1));
        EXPECT_TRUE(c.cancellable);
        EXPECT_FALSE(seen[0].cancellable);
        EXPECT_FALSE(seen[0].totalsKnown);
    }
    // The clean's lease ended with its block, which leaves the analysis alone on the board.
    ASSERT_EQ(board.snapshot().size(), 1u);
    analysis.reset();
    EXPECT_TRUE(board.snapshot().empty());

    // A slot taken again starts from nothing.
    const ProgressBoard::Lease again = board.begin(OperationKind::Restore, t0, false);
    const auto seen = board.snapshot();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].filesDone, 0);
    EXPECT_EQ(seen[0].target, "");
    EXPECT_EQ(seen[0].phase, OperationPhase::None);
}

TEST(ProgressBoard, ACancelReachesOnlyTheCancellableOperationsOfItsKinds) {
    ProgressBoard board;
    EXPECT_EQ(board.cancel({OperationKind::Clean}), 0u);  // nothing runs
    const ProgressBoard::Lease clean = board.begin(OperationKind::Clean, {}, true);
    const ProgressBoard::Lease appData = board.begin(OperationKind::AppDataClean, {}, true);
    const ProgressBoard::Lease restore = board.begin(OperationKind::Restore, {}, false);
    ProgressBoard::Lease elevated = board.begin(OperationKind::Clean, {}, true);
    elevated.endCancellation();

    // Both conditions must hold. clean meets them; restore and elevated have a requested kind but
    // cannot be cancelled, and appData can be cancelled but its kind was not asked for. Hence 1.
    EXPECT_EQ(board.cancel({OperationKind::Clean, OperationKind::Restore}), 1u);
    EXPECT_TRUE(clean.cancellation().cancelled());
    EXPECT_FALSE(appData.cancellation().cancelled());
    EXPECT_FALSE(restore.cancellation().cancellable());
    EXPECT_FALSE(elevated.cancellation().cancelled());
    // The four operations share the same default start time, so index 0 being clean relies on the
    // first one begun staying first among equals.
    const auto seen = board.snapshot();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].cancelRequested);
    EXPECT_FALSE(seen[1].cancelRequested);
    EXPECT_FALSE(seen[2].cancelRequested);
    EXPECT_FALSE(seen[3].cancelRequested);
    EXPECT_FALSE(seen[3].cancellable);
}

TEST(ProgressBoard, AnOperationStoppedByAnotherTokenShowsThatToken) {
    ProgressBoard board;
    CancellationSource analysis;
    const ProgressBoard::Lease lease = board.begin(OperationKind::Analysis, {}, false, analysis.token());
    EXPECT_EQ(board.cancel({OperationKind::Analysis}), 0u);  // not the board's to stop
    // Begun with false, yet shown as cancellable, because the token passed in can stop it. The
    // board's own cancel still counts 0.
    EXPECT_TRUE(board.snapshot()[0].cancellable);
    EXPECT_FALSE(board.snapshot()[0].cancelRequested);
    analysis.cancel();
    EXPECT_TRUE(board.snapshot()[0].cancelRequested);
}

TEST(ProgressBoard, BeyondItsSlotsAnOperationRunsUnpublishedAndUnstoppable) {
    ProgressBoard board;
    std::vector<ProgressBoard::Lease> held;
    // The vector keeps the leases alive; dropping one would end its operation and leave room for
    // the extra one.
    for (std::size_t i = 0; i < ProgressBoard::kSlots; ++i) held.push_back(board.begin(OperationKind::Clean, {}, true));
    const ProgressBoard::Lease extra = board.begin(OperationKind::Clean, {}, true);
    extra.progress().fileDone(5);  // goes nowhere, and must not crash
    EXPECT_FALSE(extra.cancellation().cancellable());
    EXPECT_EQ(board.snapshot().size(), ProgressBoard::kSlots);
    EXPECT_EQ(board.cancel({OperationKind::Clean}), ProgressBoard::kSlots);
    // The 5-byte file was reported through extra alone, so a count other than 0 here would mean
    // that its sink wrote into another operation's slot.
    for (const ProgressSnapshot& seen : board.snapshot()) EXPECT_EQ(seen.filesDone, 0);
}

TEST(ProgressBoard, CountersStopAtTheLargestValue) {
    ProgressBoard board;
    const ProgressBoard::Lease lease = board.begin(OperationKind::Purge, {}, false);
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    lease.progress().filesDone(max - 1, max);
    // Files stand at max - 1 and bytes at max, so adding 5 would overflow both. Each has to stay
    // at max instead of wrapping to a negative number.
    lease.progress().filesDone(5, 5);
    lease.progress().filesDone(-3, -3);  // never taken away
    EXPECT_EQ(board.snapshot()[0].filesDone, max);
    EXPECT_EQ(board.snapshot()[0].bytesDone, max);
}

// Writers on several threads, the way a pooled clean publishes, and a reader
// polling meanwhile: every count the reader sees is at least the one before,
// and the end is every file once. Run under ThreadSanitizer by its preset.
TEST(ProgressBoard, ReadersSeeCountsOnlyGrowWhileWritersAdd) {
    ProgressBoard board;
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 20000;
    const ProgressBoard::Lease lease = board.begin(OperationKind::Clean, {}, true);
    const ProgressSink sink = lease.progress();
    std::atomic<bool> done{false};
    // Only the reader thread touches these vectors until it is joined, so they need no lock.
    std::vector<std::int64_t> files;
    std::vector<std::int64_t> bytes;
    std::thread reader([&] {
        while (!done.load()) {
            const auto seen = board.snapshot();
            // at(0) would throw on an empty snapshot, and an exception leaving the thread ends the
            // process. The lease is begun before the reader starts and outlives it, so there is an
            // entry to read.
            files.push_back(seen.at(0).filesDone);
            bytes.push_back(seen.at(0).bytesDone);
        }
    });
    {
        // A jthread joins when destroyed, so the end of this block waits for all the writers. Only
        // then may the reader be told to stop.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop changes it while earlier writers are still
            // running.
            writers.emplace_back([&, t] {
                // Never initialised: only the elements' addresses are used, as four distinct
                // folders per thread. The index moves on every 100 files, so file 99 uses element
                // 0, file 100 element 1 and file 400 element 0 again.
                int folders[4];
                for (int i = 0; i < kFilesEach; ++i) {
                    // A folder change now and then, as a walk moves on.
                    sink.enterFolder(&folders[(i / 100) % 4], t % 2 ? R"(C:\T\a)" : R"(C:\T\b)");
                    if (i % 1000 == 0) sink.beginTarget("Kullanıcı geçici dosyaları", R"(C:\T)");
                    sink.fileDone(3);
                    if (i % 7 == 0) sink.fileSkipped();
                }
            });
        }
    }
    // Must come before the join, since the reader loops until it sees this flag.
    done = true;
    reader.join();
    for (std::size_t i = 1; i < files.size(); ++i) {
        ASSERT_GE(files[i], files[i - 1]) << "read " << i;
        ASSERT_GE(bytes[i], bytes[i - 1]) << "read " << i;
    }
    const ProgressSnapshot end = board.snapshot().at(0);
    EXPECT_EQ(end.filesDone, kThreads * kFilesEach);
    EXPECT_EQ(end.bytesDone, 3 * kThreads * kFilesEach);
    // The division rounds up because i = 0 is skipped too: (20000 + 6) / 7 = 2858 for each thread,
    // 11432 for the four.
    EXPECT_EQ(end.filesSkipped, kThreads * ((kFilesEach + 6) / 7));
}

}  // namespace
}  // namespace tidora
