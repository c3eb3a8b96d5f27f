// A restore and a purge of one job exclude each other across processes
// through the job folder's held file; a file of that name left unheld is the
// job's record, never the user's, and never blocks anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/windows_path.h"
#include "fake_tree.h"
#include "quarantine/quarantine_claims.h"
#include "quarantine/quarantine_inventory.h"
#include "quarantine/quarantine_move.h"
#include "quarantine/quarantine_manifest.h"
#include "quarantine/quarantine_paths.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;
using testing::local;

const std::string kJob = "rollback-00112233445566778899aabbccddeeff";
const std::string kJobDir = R"(C:\Users\Test\AppData\Local\ZenvoraTidora\quarantine\)" + kJob;
const std::string kLock = kJobDir + R"(\manifest.lock)";

// A job of three files moved in from Temp (10, 20 and 30 bytes).
void makeJob(FakeMachine& m) {
    m.file(local(R"(Temp\a.tmp)"), 10, 48h);
    m.file(local(R"(Temp\sub\b.tmp)"), 20, 48h);
    m.file(local(R"(Temp\sub\c.tmp)"), 30, 48h);
    CleanRule rule;
    rule.key = "user_temp";
    rule.handler = RuleHandler::Filesystem;
    rule.reversible = true;
    QuarantineManifest manifest{2, kJob, "2025-03-14T09:00:00+03:00", {}};
    const auto outcome = quarantineRulePath(m.os, UserContentGuard::forSystem(m.os, m.os), local("Temp"),
                                            {local("Temp")}, &manifest, rule);
    ASSERT_TRUE(outcome.status) << outcome.status.error().text();
    ASSERT_EQ(manifest.entries.size(), 3u);
    ASSERT_TRUE(writeQuarantineManifest(m.os, manifest));
}

bool allBack(const FakeMachine& m) {
    return m.exists(local(R"(Temp\a.tmp)")) && m.exists(local(R"(Temp\sub\b.tmp)")) &&
           m.exists(local(R"(Temp\sub\c.tmp)"));
}

int storedCopies(const FakeMachine& m) {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m.host(kJobDir + R"(\files)"))) {
        if (entry.is_regular_file()) ++count;
    }
    return count;
}

Result<CleanResult> run(const os::Os& os, QuarantineWork work) {
    return work == QuarantineWork::Restore ? restoreQuarantineJob(os, nullptr, kJob)
                                           : purgeQuarantineJob(os, nullptr, kJob);
}

// Another process holds the job (a second fake on the same machine, with no
// claim of this process's): the work is refused before it touches a file,
// with the reason the holder's note gives, and runs once the hold is over.
TEST(QuarantineJobHold, AnotherProcesssHoldRefusesTheWorkUntilItEnds) {
    struct Case {
        QuarantineWork holder;
        QuarantineWork wanted;
        std::string refusal;
    };
    const Case cases[] = {
        {QuarantineWork::Restore, QuarantineWork::Purge,
         "bu karantina kaydı şu anda geri alınıyor; geri alma bitmeden kalıcı olarak silinemez"},
        {QuarantineWork::Restore, QuarantineWork::Restore, "bu karantina kaydı zaten geri alınıyor"},
        {QuarantineWork::Purge, QuarantineWork::Restore,
         "bu karantina kaydı şu anda kalıcı olarak siliniyor; geri alınamaz"},
        {QuarantineWork::Purge, QuarantineWork::Purge, "bu karantina kaydı zaten kalıcı olarak siliniyor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        FakeMachine m;
        makeJob(m);
        os::FakeOs other(m.os.root());
        auto held = holdQuarantineJob(other, kJobDir, c.holder);
        ASSERT_TRUE(held) << held.error().text();

        const auto refused = run(m.os, c.wanted);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text(), c.refusal);
        EXPECT_EQ(storedCopies(m), 3);
        EXPECT_FALSE(m.exists(local(R"(Temp\a.tmp)")));
        ASSERT_EQ(listQuarantineJobs(m.os).jobs.size(), 1u);
        EXPECT_EQ(listQuarantineJobs(m.os).jobs[0].totalFiles, 3);

        held->reset();
        EXPECT_FALSE(std::filesystem::exists(m.host(kLock))) << "the hold's file goes with it";
        const auto done = run(m.os, c.wanted);
        ASSERT_TRUE(done) << done.error().text();
        EXPECT_TRUE(done->ok);
        EXPECT_EQ(allBack(m), c.wanted == QuarantineWork::Restore);
        EXPECT_FALSE(std::filesystem::exists(m.host(kJobDir)));
    }
}

// A holder that has not said what it does (or whose note cannot be read) is
// still a holder: the refusal says both works it may be.
TEST(QuarantineJobHold, AHolderWithoutANoteStillRefuses) {
    FakeMachine m;
    makeJob(m);
    os::FakeOs other(m.os.root());
    auto held = other.holdFile(kLock, "");
    ASSERT_TRUE(held) << held.error().text();
    const auto refused = purgeQuarantineJob(m.os, nullptr, kJob);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "bu karantina kaydı şu anda başka bir işlemde geri alınıyor ya da kalıcı olarak siliniyor; o iş "
              "bitince yeniden deneyin");
    EXPECT_EQ(storedCopies(m), 3);
}

// The purge of a second process comes between two files of the restore: it
// is refused, every file comes back, and the job and its held file are gone.
TEST(QuarantineJobHold, APurgeDuringTheRestoreIsRefusedAndEveryFileComesBack) {
    FakeMachine m;
    makeJob(m);
    os::FakeOs other(m.os.root());
    other.createStandardProfile();
    std::optional<Result<CleanResult>> purge;
    bool lockWhileRestoring = false;
    m.os.setBeforeRemoval([&](const std::filesystem::path&) {
        if (purge) return;
        lockWhileRestoring = std::filesystem::exists(m.host(kLock));
        purge = purgeQuarantineJob(other, nullptr, kJob);
    });
    const auto restored = restoreQuarantineJob(m.os, nullptr, kJob);
    m.os.setBeforeRemoval({});
    ASSERT_TRUE(purge.has_value());
    ASSERT_FALSE(*purge);
    EXPECT_EQ(purge->error().text(),
              "bu karantina kaydı şu anda geri alınıyor; geri alma bitmeden kalıcı olarak silinemez");
    EXPECT_TRUE(lockWhileRestoring);
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_TRUE(restored->ok);
    EXPECT_EQ(restored->failed, 0);
    EXPECT_TRUE(allBack(m));
    EXPECT_FALSE(std::filesystem::exists(m.host(kJobDir)));
}

// A held file's name left behind unheld, with whatever in it (what a machine
// stopped in the middle of a restore or purge leaves): the job lists as it
// is, the file counted nowhere, and a restore or a purge runs and removes
// the whole folder.
TEST(QuarantineJobHold, ALeftoverLockFileIsTheJobsRecordAndBlocksNothing) {
    for (const QuarantineWork work : {QuarantineWork::Restore, QuarantineWork::Purge}) {
        SCOPED_TRACE(work == QuarantineWork::Restore ? "restore" : "purge");
        FakeMachine m;
        makeJob(m);
        m.write(kLock, "restore, from a process long gone");

        const QuarantineInventory listed = listQuarantineJobs(m.os);
        ASSERT_EQ(listed.jobs.size(), 1u);
        EXPECT_FALSE(listed.jobs[0].orphan);
        EXPECT_EQ(listed.jobs[0].totalFiles, 3);
        EXPECT_EQ(listed.jobs[0].totalBytes, 60);
        EXPECT_TRUE(listed.warnings.isEmpty());

        const auto done = run(m.os, work);
        ASSERT_TRUE(done) << done.error().text();
        EXPECT_TRUE(done->ok);
        if (work == QuarantineWork::Purge) {
            EXPECT_EQ(done->deletedFiles, 3);
            EXPECT_EQ(done->freedBytes, 60);
        }
        EXPECT_EQ(allBack(m), work == QuarantineWork::Restore);
        EXPECT_FALSE(std::filesystem::exists(m.host(kJobDir)));
    }
}

// Beside a damaged manifest, a leftover lock file is no file of the user's:
// the orphan counts only the stored copies, and a folder holding nothing but
// the lock file and a damaged manifest is no orphan to list.
TEST(QuarantineJobHold, ALeftoverLockFileIsNotCountedInAnOrphan) {
    FakeMachine m;
    makeJob(m);
    m.write(kJobDir + R"(\manifest.protected)", "damaged");
    m.write(kLock, "");
    const auto orphan = inspectOrphanedQuarantineJob(m.os, kJob, kJobDir);
    ASSERT_TRUE(orphan.has_value());
    EXPECT_EQ(orphan->totalFiles, 3);
    EXPECT_EQ(orphan->totalBytes, 60);

    std::filesystem::remove_all(m.host(kJobDir + R"(\files)"));
    EXPECT_FALSE(inspectOrphanedQuarantineJob(m.os, kJob, kJobDir).has_value());
}

// A stored copy another program holds is refused by the move itself (no
// probe goes first): that entry fails with the reason and its copy stays in
// the job, and the others come back.
TEST(QuarantineJobHold, ACopyAnotherProgramHoldsStaysInTheJob) {
    FakeMachine m;
    makeJob(m);
    const auto read = readQuarantineManifest(m.os, kJob);
    ASSERT_TRUE(read) << read.error().text();
    const QuarantineEntry& held = read->manifest.entries[1];
    m.os.lockFile(held.quarantinedPath);
    const auto restored = restoreQuarantineJob(m.os, nullptr, kJob);
    m.os.unlockFile(held.quarantinedPath);
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_FALSE(restored->ok);
    EXPECT_EQ(restored->failed, 1);
    ASSERT_EQ(restored->actions.size(), 3u);
    EXPECT_EQ(restored->actions[0].message, "Geri alındı.");
    EXPECT_EQ(restored->actions[1].message,
              "karantinadaki kopya başka bir işlem tarafından kullanılıyor ya da erişilemiyor: Device or resource busy");
    EXPECT_EQ(restored->actions[2].message, "Geri alındı.");
    EXPECT_TRUE(m.exists(held.quarantinedPath));
    EXPECT_FALSE(m.exists(held.originalPath));
    EXPECT_EQ(storedCopies(m), 1);
    EXPECT_FALSE(m.exists(kLock)) << "the hold ends with the restore";
}

// The system's side of a hold, as the fake models it: one holder at a time
// whichever process asks, the file gone with the hold, and a link at the
// path refused and left alone.
TEST(FileHolds, OneHolderAtATimeAndNoLinkFollowed) {
    FakeMachine m;
    m.folder(R"(C:\Jobs)");
    os::FakeOs other(m.os.root());
    auto first = m.os.holdFile(R"(C:\Jobs\x.lock)", "restore");
    ASSERT_TRUE(first) << first.error().text();
    for (const os::FakeOs* process : {&m.os, &other}) {
        const auto second = process->holdFile(R"(C:\Jobs\x.lock)", "purge");
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().isInUse());
        const auto note = process->heldFileNote(R"(C:\Jobs\x.lock)");
        ASSERT_TRUE(note) << note.error().text();
        EXPECT_EQ(*note, "restore");
        // Held, it cannot be deleted, as on Windows.
        EXPECT_FALSE(os::deleteFileAt(*process, R"(C:\Jobs\x.lock)"));
    }
    first->reset();
    EXPECT_FALSE(m.exists(R"(C:\Jobs\x.lock)"));
    EXPECT_FALSE(other.heldFileNote(R"(C:\Jobs\x.lock)"));
    EXPECT_TRUE(other.holdFile(R"(C:\Jobs\x.lock)", "purge"));

    m.file(R"(C:\Outside\target.txt)", 7);
    std::filesystem::create_symlink(m.host(R"(C:\Outside\target.txt)"), m.host(R"(C:\Jobs\link.lock)"));
    EXPECT_FALSE(m.os.holdFile(R"(C:\Jobs\link.lock)", "restore"));
    EXPECT_EQ(std::filesystem::file_size(m.host(R"(C:\Outside\target.txt)")), 7u);
}

}  // namespace
}  // namespace tidora
