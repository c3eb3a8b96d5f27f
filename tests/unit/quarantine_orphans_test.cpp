// Jobs whose record is damaged (orphans): listed, never restored, purged for
// good only at the user's word and only inside their own folder; what
// interrupted writes leave is tidied at start; and clearing the history
// says what each kind of job asks of the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/windows_path.h"
#include "fake_tree.h"
#include "quarantine/quarantine_inventory.h"
#include "quarantine/quarantine_orphans.h"
#include "quarantine/quarantine_manifest.h"
#include "service/app_service.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;
using testing::local;

// Every job path in these tests hangs off this root, so it must be the folder the app itself uses
// on the fake machine. With a different one the planted jobs would lie where the app never looks.
const std::string kQuarantine = R"(C:\Users\Test\AppData\Local\ZenvoraTidora\quarantine)";
const std::string kOutside = local(R"(Outside)");
// The refusal for exactly one unreadable job and no readable one, which is what a clean leaves
// here once its only job is damaged.
const std::string kOrphanOnly =
    "1 okunamayan karantina kaydı varken geçmiş silinemez; bu kayıtlar geri alınamaz, Karantina Merkezi'nde kalıcı "
    "olarak silinebilir";

// Joins without checking the id, so callers pass a plain folder name. The id that climbs out of
// the root goes straight to the app instead.
std::string jobDirOf(const std::string& id) { return kQuarantine + "\\" + id; }

// One manifest file's bytes changed in place.
void rewrite(const FakeMachine& m, const std::string& path, const std::function<void(std::string&)>& change) {
    // The result is used unchecked, so the file must exist; the read limit of 1 << 24 is 16 MiB.
    std::string bytes = *m.os.readFile(path, 1 << 24);
    change(bytes);
    // Binary mode keeps the bytes free of newline translation, and trunc leaves no old tail behind
    // a shortened manifest. The temporary stream closes at the end of the statement, so the change
    // is on disk before the app reads it.
    std::ofstream(m.host(path), std::ios::binary | std::ios::trunc) << bytes;
}

// Lists just the extra parts of a manifest written in parts. The main file, manifest.protected,
// has a dot where the prefix asks for a dash and so does not match.
std::vector<std::string> partFiles(const FakeMachine& m, const std::string& jobDir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m.host(jobDir))) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("manifest-") && name.ends_with(".protected")) names.push_back(name);
    }
    // Directory iteration has no fixed order; sorting makes parts.at(0) the same file on each run.
    std::sort(names.begin(), names.end());
    return names;
}

class OrphanTest : public ::testing::Test {
protected:
    // The two temp files are what a clean moves into quarantine: 2 files and 100 + 50 = 150 bytes,
    // the numbers the tests expect back. Everything is planted before startup, so the bystanders
    // also have to outlive the tidy that runs there.
    void SetUp() override {
        m_.file(local(R"(Temp\old-1.tmp)"), 100, 48h);
        m_.file(local(R"(Temp\sub\old-2.tmp)"), 50, 48h);
        // What must outlive every purge: a file beside the jobs, a folder
        // that is no job, and a file outside the quarantine.
        m_.file(kQuarantine + R"(\beside.txt)", 7);
        m_.file(kQuarantine + R"(\not a job\kept.txt)", 8);
        m_.file(kOutside + R"(\precious.txt)", 9);
        app_.startup();
    }
    void TearDown() override { app_.shutdown(); }

    // Cleans in the app's two steps: the plan is made first, and its id goes into the same request
    // before Clean runs. It returns a value, so it cannot use ASSERT; a failed Clean is recorded
    // and comes back as an empty CleanResult.
    CleanResult quarantineClean() {
        CleanRequest request;
        request.ruleKeys = {"user_temp"};
        request.quarantine = true;
        auto plan = app_.PlanClean(request);
        EXPECT_TRUE(plan) << plan.error().text();
        request.planId = plan->id;
        auto result = app_.Clean(request);
        EXPECT_TRUE(result) << result.error().text();
        return result.value_or(CleanResult{});
    }

    void expectBystandersKept() const {
        EXPECT_TRUE(m_.exists(kQuarantine + R"(\beside.txt)"));
        EXPECT_TRUE(m_.exists(kQuarantine + R"(\not a job\kept.txt)"));
        EXPECT_TRUE(m_.exists(kOutside + R"(\precious.txt)"));
    }

    // Order matters: the log and the app are built from the machine, so it is declared first and
    // destroyed last.
    FakeMachine m_;
    Logger log_{m_.os, [](std::string_view) {}};
    App app_{m_.os, log_};
};

// One way to spoil a job's record. Rows damage the record or the folder's name and leave the two
// stored files alone, so one set of expected totals serves the whole table.
struct Damage {
    const char* name;
    // Damages the clean's job (the other one is a second clean's, for the
    // damages that need one) and gives the id the job is listed under.
    std::function<std::string(FakeMachine&, const std::string& job, const std::string& other)> apply;
    // When true, the test runs a second clean before apply, so that other names a real job;
    // otherwise other is empty.
    bool needsOther = false;
};

std::string manifestOf(const std::string& id) { return jobDirOf(id) + R"(\manifest.protected)"; }

const Damage kDamages[] = {
    {"truncated",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         // Half of the bytes remain, so the file is there and not empty but its content is
         // incomplete.
         rewrite(m, manifestOf(job), [](std::string& bytes) { bytes.resize(bytes.size() / 2); });
         return job;
     }},
    {"one byte changed",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         // Flips a single bit of the middle byte and keeps the length, so a check of the size
         // alone would not notice.
         rewrite(m, manifestOf(job), [](std::string& bytes) { bytes[bytes.size() / 2] ^= 0x20; });
         return job;
     }},
    {"emptied",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         // The file stays with zero bytes, which is a different case from a job with no manifest
         // at all.
         rewrite(m, manifestOf(job), [](std::string& bytes) { bytes.clear(); });
         return job;
     }},
    {"job folder renamed",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         // The manifest's bytes are untouched; what no longer fits is the folder's name against
         // the job id written inside. The new name is returned because the job is listed under it.
         const std::string renamed = "rollback-renamed";
         std::filesystem::rename(m.host(jobDirOf(job)), m.host(jobDirOf(renamed)));
         return renamed;
     }},
    {"another job's manifest copied in",
     [](FakeMachine& m, const std::string& job, const std::string& other) {
         // The copy is a valid manifest, just for another job, so only the id inside can give it
         // away. Without overwrite_existing copy_file would fail, as the target exists.
         std::filesystem::copy_file(m.host(manifestOf(other)), m.host(manifestOf(job)),
                                    std::filesystem::copy_options::overwrite_existing);
         return job;
     },
     true},
    {"protected for another Windows user",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         // The manifest has to be read before the user is switched, while it still opens. It is
         // then written again as the other user, and the first user is put back so that the app
         // meets a record it cannot open.
         const auto read = readQuarantineManifest(m.os, job);
         EXPECT_TRUE(read);
         m.os.setUser("OTHER\\user");
         EXPECT_TRUE(writeQuarantineManifest(m.os, read->manifest));
         m.os.setUser("TEST\\user");
         return job;
     }},
    {"a part of a manifest in parts missing",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         const auto read = readQuarantineManifest(m.os, job);
         EXPECT_TRUE(read);
         // With one entry per part, the clean's two entries spread over manifest.protected and one
         // extra part, hence the single name expected from partFiles.
         EXPECT_TRUE(writeQuarantineManifest(m.os, read->manifest, {.maxEntriesPerPart = 1}));
         const auto parts = partFiles(m, jobDirOf(job));
         EXPECT_EQ(parts.size(), 1u);
         // The main file stays whole, so the damage shows only when the reader looks for the part
         // it names.
         std::filesystem::remove(m.host(jobDirOf(job) + "\\" + parts.at(0)));
         return job;
     }},
    {"a part of a manifest in parts changed",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         const auto read = readQuarantineManifest(m.os, job);
         EXPECT_TRUE(read);
         EXPECT_TRUE(writeQuarantineManifest(m.os, read->manifest, {.maxEntriesPerPart = 1}));
         const auto parts = partFiles(m, jobDirOf(job));
         // The main file is whole and the part is present at its full length with one bit changed,
         // so the part's content has to be checked too.
         rewrite(m, jobDirOf(job) + "\\" + parts.at(0), [](std::string& bytes) { bytes[bytes.size() - 1] ^= 1; });
         return job;
     }},
    {"only a temporary manifest left",
     [](FakeMachine& m, const std::string& job, const std::string&) {
         // No manifest.protected is left, only a name of the kind the start tidy removes. Startup
         // has already run by now, so the tidy does not get there before the purge.
         std::filesystem::rename(m.host(manifestOf(job)), m.host(jobDirOf(job) + R"(\manifest-0011223344556677.tmp)"));
         return job;
     }},
};

// Whatever damaged the record, the job is listed as an orphan, cannot be
// restored, blocks clearing the history with a message that says what can
// be done, and is purged by the confirmed purge: exactly its own files,
// counted as deleted, nothing beside it, and the history row of a job that
// kept its name says purged.
TEST_F(OrphanTest, EveryDamagedRecordIsPurgedAfterConfirmationAndOnlyItsOwnFolder) {
    // Each row gets its own machine and app, so no job or history row carries over to the next. A
    // failed ASSERT ends the whole test, though, and the later rows are then not run.
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        FakeMachine m;
        m.file(local(R"(Temp\old-1.tmp)"), 100, 48h);
        m.file(local(R"(Temp\sub\old-2.tmp)"), 50, 48h);
        m.file(kQuarantine + R"(\beside.txt)", 7);
        m.file(kOutside + R"(\precious.txt)", 9);
        const Logger log(m.os, [](std::string_view) {});
        App app(m.os, log);
        app.startup();
        const auto clean = [&] {
            CleanRequest request;
            request.ruleKeys = {"user_temp"};
            request.quarantine = true;
            auto plan = app.PlanClean(request);
            EXPECT_TRUE(plan) << plan.error().text();
            request.planId = plan->id;
            return app.Clean(request).value_or(CleanResult{});
        };
        const CleanResult first = clean();
        ASSERT_TRUE(first.rollbackReady);
        std::string other;
        if (damage.needsOther) {
            // Planted only after the first clean, so the second job holds this one file of 30
            // bytes and the first keeps its 2 files and 150 bytes.
            m.file(local(R"(Temp\later.tmp)"), 30, 48h);
            other = clean().rollbackId;
            ASSERT_FALSE(other.empty());
        }
        // Runs after both cleans, since copying another job's manifest needs that job on disk.
        // From here on id is the name the job is listed under, which may differ from
        // first.rollbackId.
        const std::string id = damage.apply(m, first.rollbackId, other);

        const QuarantineInventory listed = app.GetQuarantineJobs();
        ASSERT_EQ(listed.jobs.size(), damage.needsOther ? 2u : 1u);
        const auto orphan = std::find_if(listed.jobs.begin(), listed.jobs.end(),
                                         [&](const QuarantineJob& job) { return job.id == id; });
        ASSERT_NE(orphan, listed.jobs.end());
        EXPECT_TRUE(orphan->orphan);
        EXPECT_EQ(orphan->targetNames, List<std::string>{"Yetim Karantina Kaydı"});
        // The record cannot be read, so these totals have to come from the stored files
        // themselves: 100 + 50 = 150 bytes. The manifest and its parts are not counted.
        EXPECT_EQ(orphan->totalFiles, 2);
        EXPECT_EQ(orphan->totalBytes, 150);
        EXPECT_FALSE(app.RestoreQuarantine(id));
        // In the row with a second clean that job is still readable, so the refusal counts one job
        // of each kind; in the other rows the orphan stands alone.
        EXPECT_EQ(app.ClearCleanHistory().error().text(),
                  damage.needsOther ? "1 aktif ve 1 okunamayan karantina kaydı varken geçmiş silinemez; önce aktif "
                                      "kayıtları geri alın veya kalıcı silin, okunamayan kayıtları Karantina "
                                      "Merkezi'nde kalıcı olarak silin (geri alınamazlar)"
                                    : kOrphanOnly);

        const auto purged = app.PurgeUnreadableQuarantine(id);
        ASSERT_TRUE(purged) << purged.error().text();
        EXPECT_TRUE(purged->ok);
        EXPECT_FALSE(purged->partial);
        EXPECT_EQ(purged->deletedFiles, 2);
        EXPECT_EQ(purged->freedBytes, 150);
        ASSERT_EQ(purged->actions.size(), 1u);
        EXPECT_EQ(purged->actions[0].name, "Yetim karantinayı kalıcı sil");
        EXPECT_EQ(purged->actions[0].message, "2 yetim karantina dosyası kalıcı olarak silindi.");
        // The whole folder goes, manifest included, although deletedFiles counted just the 2
        // stored files.
        EXPECT_FALSE(m.exists(jobDirOf(id)));
        EXPECT_TRUE(m.exists(kQuarantine + R"(\beside.txt)"));
        EXPECT_TRUE(m.exists(kOutside + R"(\precious.txt)"));
        // The file is not back at its old place either: a purge deletes and does not restore.
        EXPECT_FALSE(m.exists(local(R"(Temp\old-1.tmp)")));

        const auto rows = app.GetCleanHistory(10).value();
        ASSERT_FALSE(rows.empty());
        // Rows come newest first, so the oldest one is last even when a second clean has added its
        // own.
        const CleanHistoryEntry* row = &rows.back();  // the first clean's
        if (id == first.rollbackId) {
            // The purge finds the row by the job's id, marks it and empties the id so that nothing
            // offers a restore any more. The 150 bytes the clean reported stay as they were.
            EXPECT_EQ(row->rollbackState, RollbackState::Purged);
            EXPECT_EQ(row->rollbackId, "");
            EXPECT_EQ(row->freedBytes, 150);
        } else {
            // The folder carried another name: the row's job never existed under it.
            EXPECT_EQ(row->rollbackId, first.rollbackId);
        }
        // Restoring also has to come before the history is cleared below, because a readable job
        // would block that.
        if (damage.needsOther) {
            // The job whose manifest was copied is whole and comes back.
            const auto restored = app.RestoreQuarantine(other);
            ASSERT_TRUE(restored) << restored.error().text();
            EXPECT_TRUE(restored->ok);
            EXPECT_EQ(std::filesystem::file_size(m.host(local(R"(Temp\later.tmp)"))), 30u);
        }
        EXPECT_TRUE(app.GetQuarantineJobs().jobs.isEmpty());
        EXPECT_TRUE(app.ClearCleanHistory());
        app.shutdown();
    }
}

// A purge request that must be turned down, with the files that must still be there afterwards.
struct Refusal {
    const char* name;
    // Plants what is asked to be purged and gives its id.
    std::function<std::string(FakeMachine&)> plant;
    // Compared as a prefix because a message may go on with details, as the one about a reparse
    // point does after its colon.
    const char* error;  // the error starts with this
    std::vector<std::string> kept;
};

// The content is plain text and not a protected manifest, so the job counts as unreadable. Callers
// create something in the job folder first. A failed ASSERT here leaves only this helper, not the
// calling test.
void damagedJob(FakeMachine& m, const std::string& id) {
    ASSERT_TRUE(m.os.writeNewFile(jobDirOf(id) + R"(\manifest.protected)", "damaged"));
}

const Refusal kRefusals[] = {
    {"a job whose record reads",
     [](FakeMachine& m) {
         QuarantineEntry entry;
         entry.ruleKey = "user_temp";
         entry.allowedRoot = local("Temp");
         entry.originalPath = local(R"(Temp\a.tmp)");
         entry.storedName = "00000000_a.tmp";
         entry.files = 1;
         entry.bytes = 5;
         // The id in the manifest equals the folder's name, and the entry matches the 5-byte file
         // planted next. This makes the record readable, and for that reason the purge of
         // unreadable jobs refuses it.
         EXPECT_TRUE(writeQuarantineManifest(m.os, {2, "rollback-readable", "2025-03-14T09:00:00+03:00", {entry}}));
         m.file(jobDirOf("rollback-readable") + R"(\files\00000000_a.tmp)", 5);
         return std::string("rollback-readable");
     },
     "bu karantina kaydı okunabiliyor; geri alınabilir ya da olağan yoldan kalıcı silinebilir",
     {jobDirOf("rollback-readable") + R"(\files\00000000_a.tmp)"}},
    {"an id that climbs out of the root", [](FakeMachine&) { return std::string(R"(..\..\Outside)"); },
     "geçersiz geri alma kimliği", {kOutside + R"(\precious.txt)"}},
    {"no such job", [](FakeMachine&) { return std::string("rollback-none"); }, "karantina kaydı bulunamadı", {}},
    {"a job holding a link to a folder outside",
     [](FakeMachine& m) {
         // An ordinary file sits beside the link and is expected to survive as well, so links must
         // be looked for before the first deletion, not met halfway through.
         m.file(jobDirOf("rollback-link") + R"(\files\00000000_a.tmp)", 5);
         damagedJob(m, "rollback-link");
         m.link(jobDirOf("rollback-link") + R"(\files\00000001_b)", kOutside);
         return std::string("rollback-link");
     },
     "karantina ağacında reparse point bulundu: ",
     {kOutside + R"(\precious.txt)", jobDirOf("rollback-link") + R"(\files\00000000_a.tmp)"}},
    {"a job folder that is a link to a folder outside",
     [](FakeMachine& m) {
         // With a manifest planted in the target, following the link would find something that
         // looks like a job. The answer must still be that there is no such job, and both outside
         // files stay.
         m.file(kOutside + R"(\manifest.protected)", 3);
         m.link(jobDirOf("rollback-redirected"), kOutside);
         return std::string("rollback-redirected");
     },
     "karantina kaydı bulunamadı", {kOutside + R"(\precious.txt)", kOutside + R"(\manifest.protected)"}},
    {"a damaged record with no file of the user's",
     [](FakeMachine& m) {
         // The files folder is empty, so there is nothing of the user's to delete. The purge
         // refuses and leaves the damaged manifest where it is.
         m.folder(jobDirOf("rollback-bare") + R"(\files)");
         damagedJob(m, "rollback-bare");
         return std::string("rollback-bare");
     },
     "yetim karantina kaydında silinecek dosya yok", {jobDirOf("rollback-bare") + R"(\manifest.protected)"}},
};

TEST(OrphanPurge, RefusesWhatIsNoListedOrphanAndTouchesNothing) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        FakeMachine m;
        m.file(kOutside + R"(\precious.txt)", 9);
        const std::string id = refusal.plant(m);
        const Logger log(m.os, [](std::string_view) {});
        App app(m.os, log);
        // Startup is not called, so the start tidy does not run and the purge meets the tree
        // exactly as planted.
        const auto purged = app.PurgeUnreadableQuarantine(id);
        ASSERT_FALSE(purged);
        EXPECT_TRUE(purged.error().text().starts_with(refusal.error)) << purged.error().text();
        for (const std::string& path : refusal.kept) EXPECT_TRUE(m.exists(path)) << path;
    }
}

// A file held open stays; the result says how many went and how many did
// not, the job stays listed with what it still holds and its history row
// keeps naming it; once free, the purge finishes.
TEST_F(OrphanTest, AHeldFileStaysAndTheResultSaysSo) {
    const CleanResult result = quarantineClean();
    const std::string id = result.rollbackId;
    rewrite(m_, manifestOf(id), [](std::string& bytes) { bytes.resize(3); });
    // Stored files lie in a numbered subfolder under files. This is the 100-byte one, so the other
    // 50 bytes are all that the first purge can free.
    const std::string held = jobDirOf(id) + R"(\files\00000\00000000_old-1.tmp)";
    m_.os.lockFile(held);

    const auto partly = app_.PurgeUnreadableQuarantine(id);
    ASSERT_TRUE(partly) << partly.error().text();
    EXPECT_FALSE(partly->ok);
    EXPECT_TRUE(partly->partial);
    EXPECT_EQ(partly->deletedFiles, 1);
    EXPECT_EQ(partly->freedBytes, 50);
    EXPECT_EQ(partly->failed, 1);
    EXPECT_EQ(partly->warnings.items(),
              std::vector<std::string>{"Yetim karantinayı kalıcı sil: 1 yetim karantina dosyası kalıcı olarak silindi; "
                                       "1 yetim karantina dosyası silinemedi: Device or resource busy"});
    EXPECT_TRUE(m_.exists(held));
    const QuarantineInventory listed = app_.GetQuarantineJobs();
    ASSERT_EQ(listed.jobs.size(), 1u);
    EXPECT_TRUE(listed.jobs[0].orphan);
    EXPECT_EQ(listed.jobs[0].totalFiles, 1);
    EXPECT_EQ(listed.jobs[0].totalBytes, 100);
    // The row must keep the id until the job is gone, or the finishing purge below would have no
    // row to mark.
    EXPECT_EQ(app_.GetCleanHistory(1).value()[0].rollbackId, id);

    // Nothing that could go went: an error, and the job as it was.
    m_.file(jobDirOf(id) + R"(\files\00000002_other.tmp)", 20);
    // Both remaining files are now locked, so nothing can be deleted. That is reported as an
    // error, while the first attempt, which removed one file, gave a result with partial set.
    m_.os.lockFile(jobDirOf(id) + R"(\files\00000002_other.tmp)");
    EXPECT_EQ(app_.PurgeUnreadableQuarantine(id).error().text(),
              "2 yetim karantina dosyası silinemedi: Device or resource busy");
    EXPECT_EQ(app_.GetQuarantineJobs().jobs[0].totalFiles, 2);

    m_.os.unlockFile(held);
    m_.os.unlockFile(jobDirOf(id) + R"(\files\00000002_other.tmp)");
    const auto finished = app_.PurgeUnreadableQuarantine(id);
    ASSERT_TRUE(finished) << finished.error().text();
    EXPECT_TRUE(finished->ok);
    EXPECT_EQ(finished->deletedFiles, 2);
    // The held file and the one added later: 100 + 20 = 120 bytes. The 50 bytes freed by the first
    // attempt are not counted again.
    EXPECT_EQ(finished->freedBytes, 120);
    EXPECT_FALSE(m_.exists(jobDirOf(id)));
    EXPECT_EQ(app_.GetCleanHistory(1).value()[0].rollbackState, RollbackState::Purged);
    expectBystandersKept();
}

// The ordinary purge of a listed job still refuses a damaged record (the
// page's "purge everything" is no confirmation that these files cannot come
// back); the orphan without any record is purged by it as before.
TEST_F(OrphanTest, TheOrdinaryPurgeLeavesADamagedRecordToTheConfirmedOne) {
    const CleanResult result = quarantineClean();
    // One bit of the first byte is enough to make the record unreadable while the stored files
    // stay whole.
    rewrite(m_, manifestOf(result.rollbackId), [](std::string& bytes) { bytes[0] ^= 1; });
    EXPECT_TRUE(app_.PurgeQuarantine(result.rollbackId).error().text().starts_with("DPAPI bütünlük"));
    EXPECT_TRUE(m_.exists(jobDirOf(result.rollbackId) + R"(\files\00000\00000000_old-1.tmp)"));
}

struct ClearCase {
    const char* name;
    int readable;
    int orphans;
    const char* refusal;  // null: the history is cleared
};

// The wording depends on which kinds are present, and the numbers in the text are the counts of
// the row. Each combination of none, one kind and both has its own row.
const ClearCase kClearCases[] = {
    {"no job", 0, 0, nullptr},
    {"a readable job", 1, 0,
     "1 aktif karantina kaydı varken geçmiş silinemez; önce kayıtları geri alın veya kalıcı silin"},
    {"two orphans", 0, 2,
     "2 okunamayan karantina kaydı varken geçmiş silinemez; bu kayıtlar geri alınamaz, Karantina Merkezi'nde kalıcı "
     "olarak silinebilir"},
    {"both kinds", 2, 1,
     "2 aktif ve 1 okunamayan karantina kaydı varken geçmiş silinemez; önce aktif kayıtları geri alın veya kalıcı "
     "silin, okunamayan kayıtları Karantina Merkezi'nde kalıcı olarak silin (geri alınamazlar)"},
};

// Every listed job blocks clearing the history, and the refusal tells the
// user what to do with each kind; once they are dealt with it clears.
TEST(ClearCleanHistoryRule, EachKindOfJobIsNamedWithWhatCanBeDone) {
    for (const ClearCase& c : kClearCases) {
        SCOPED_TRACE(c.name);
        FakeMachine m;
        const Logger log(m.os, [](std::string_view) {});
        App app(m.os, log);
        app.startup();
        std::vector<std::string> ids;
        for (int i = 0; i < c.readable; ++i) {
            // The prefixes of these ids matter: the loop at the end picks the purge for each job
            // by them.
            const std::string id = "rollback-readable-" + std::to_string(i);
            QuarantineEntry entry;
            entry.ruleKey = "user_temp";
            entry.allowedRoot = local("Temp");
            entry.originalPath = local("Temp\\r" + std::to_string(i) + ".tmp");
            entry.storedName = "00000000_r.tmp";
            entry.files = 1;
            entry.bytes = 4;
            ASSERT_TRUE(writeQuarantineManifest(m.os, {2, id, "2025-03-14T09:00:00+03:00", {entry}}));
            // Same size and stored name as in the entry, so the ordinary purge finds the file that
            // the record promises.
            m.file(jobDirOf(id) + R"(\files\00000000_r.tmp)", 4);
            ids.push_back(id);
        }
        for (int i = 0; i < c.orphans; ++i) {
            const std::string id = "rollback-orphan-" + std::to_string(i);
            // The orphan needs a stored file; with only a damaged manifest its purge would be
            // refused for having nothing to delete, and the history could never be cleared.
            m.file(jobDirOf(id) + R"(\files\00000000_o.tmp)", 3);
            damagedJob(m, id);
            ids.push_back(id);
        }
        const Status cleared = app.ClearCleanHistory();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(cleared) << cleared.error().text();
            app.shutdown();
            continue;
        }
        ASSERT_FALSE(cleared);
        EXPECT_EQ(cleared.error().text(), c.refusal);
        for (const std::string& id : ids) {
            // The two purges do not stand in for each other: the ordinary one refuses a damaged
            // record, the other a record that reads.
            const auto purged = id.starts_with("rollback-orphan") ? app.PurgeUnreadableQuarantine(id) : app.PurgeQuarantine(id);
            ASSERT_TRUE(purged) << purged.error().text();
        }
        EXPECT_TRUE(app.ClearCleanHistory());
        app.shutdown();
    }
}

// --- the start tidy ---

const std::string kTidyJob = "rollback-tidy";

// A readable job holding one file; in parts of one entry each when parts > 1.
void readableJob(FakeMachine& m, int entries = 1, bool inParts = false) {
    QuarantineManifest manifest{2, kTidyJob, "2025-03-14T09:00:00+03:00", {}};
    for (int i = 0; i < entries; ++i) {
        QuarantineEntry entry;
        entry.ruleKey = "user_temp";
        entry.allowedRoot = local("Temp");
        entry.originalPath = local("Temp\\t" + std::to_string(i) + ".tmp");
        // Gives the eight digits of a stored name only for i below 10, which is enough for the one
        // to three entries used here.
        entry.storedName = "0000000" + std::to_string(i) + "_t.tmp";
        entry.files = 1;
        entry.bytes = 6;
        manifest.entries.push_back(entry);
        m.file(jobDirOf(kTidyJob) + "\\files\\" + entry.storedName, 6, 0s);
    }
    QuarantineManifestLimits limits;
    // Three entries then give manifest.protected and two further parts.
    if (inParts) limits.maxEntriesPerPart = 1;
    ASSERT_TRUE(writeQuarantineManifest(m.os, manifest, limits));
}

// Reads the generation from the main manifest file, which the names of its parts carry too.
// Nothing is checked before use, so the manifest must be readable, and it is called only for a job
// written in parts.
std::string generationOf(const FakeMachine& m) {
    QuarantineManifestPart part;
    EXPECT_TRUE(decodeStrictJson(*unprotectStateData(m.os, *m.os.readFile(manifestOf(kTidyJob), 1 << 20)), part));
    return part.generation.value_or("");
}

// Folders whose last change lies an hour before the fake clock's now (set
// after everything in them was planted).
void leftLongAgo(const FakeMachine& m, const std::vector<std::string>& folders) {
    // File times may count from another epoch than the system clock, so the gap is measured on one
    // clock and taken off the other. With a real time of 12:00 and a fake one of 09:00 the gap is
    // 12:00 - 08:00 = 4 hours, and 12:00 less 4 hours is 08:00, an hour before the fake now.
    const auto since = std::chrono::system_clock::now() - (m.os.now() - 1h);
    const auto hourAgo =
        std::filesystem::file_time_type::clock::now() -
        std::chrono::duration_cast<std::filesystem::file_time_type::duration>(since);
    for (const std::string& folder : folders) std::filesystem::last_write_time(m.host(folder), hourAgo);
}

// One state of the quarantine before the tidy and what must be left after it. Fields not set in
// removed stand for zero, so a row with {} expects that nothing was removed.
struct TidyCase {
    const char* name;
    bool justNow;  // planted by an instance that may still be writing (else long ago)
    std::function<void(FakeMachine&)> plant;
    QuarantineTidy removed;
    std::vector<std::string> gone;
    std::vector<std::string> kept;
    bool jobReads = true;  // kTidyJob's manifest reads afterwards (when it has one)
};

const std::string kTmp = jobDirOf(kTidyJob) + R"(\manifest-0123456789abcdef.tmp)";

const TidyCase kTidyCases[] = {
    {"a temporary manifest left by a crash goes",
     false,
     [](FakeMachine& m) {
         readableJob(m);
         m.file(kTmp, 40, 1h);
     },
     {.temporaryFiles = 1},
     {kTmp},
     {manifestOf(kTidyJob)}},
    {"one being written stays", true,
     [](FakeMachine& m) {
         readableJob(m);
         m.file(kTmp, 40, 0s);
     },
     {}, {}, {kTmp}},
    {"a part of another write goes, the named ones stay", false,
     [](FakeMachine& m) {
         // Part 2 is one the manifest names. It is copied once under another generation and once
         // under the right generation with number 9, which three entries do not reach; both copies
         // must go. That the manifest still reads afterwards shows that its own parts were kept.
         readableJob(m, 3, true);
         const std::string named = jobDirOf(kTidyJob) + "\\" + quarantineManifestPartName(generationOf(m), 2);
         std::filesystem::copy_file(m.host(named),
                                    m.host(jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)"));
         std::filesystem::copy_file(m.host(named),
                                    m.host(jobDirOf(kTidyJob) + "\\" + quarantineManifestPartName(generationOf(m), 9)));
     },
     {.leftoverParts = 2},
     {jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)"},
     {manifestOf(kTidyJob)}},
    {"a part beside a manifest of one file goes", false,
     [](FakeMachine& m) {
         readableJob(m);
         m.file(jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)", 30, 1h);
     },
     {.leftoverParts = 1},
     {jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)"},
     {manifestOf(kTidyJob)}},
    {"a part just written (a write under way) stays", true,
     [](FakeMachine& m) {
         readableJob(m);
         m.file(jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)", 30, 0s);
     },
     {}, {}, {jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)"}},
    {"a write under way (a fresh temporary manifest) keeps every part of another generation", true,
     [](FakeMachine& m) {
         readableJob(m);
         // At an hour old this part would go if it stood alone. Only the fresh temporary manifest
         // beside it keeps it.
         m.file(jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)", 30, 1h);
         m.file(kTmp, 40, 0s);
     },
     {}, {}, {jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)", kTmp}},
    {"one fresh part keeps its whole generation; a generation long left goes", true,
     [](FakeMachine& m) {
         readableJob(m);
         // This older part is kept because part 2 of the same generation is fresh: age is judged
         // for the generation as a whole. The part of the other generation has no fresh companion
         // and goes.
         m.file(jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-3.protected)", 30, 1h);
         m.file(jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)", 30, 0s);
         m.file(jobDirOf(kTidyJob) + R"(\manifest-eeeeeeeeeeeeeeee-2.protected)", 30, 1h);
     },
     {.leftoverParts = 1},
     {jobDirOf(kTidyJob) + R"(\manifest-eeeeeeeeeeeeeeee-2.protected)"},
     {jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-3.protected)",
      jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)"}},
    {"the parts of a record that cannot be read stay, for the user to purge", false,
     [](FakeMachine& m) {
         readableJob(m, 2, true);
         // With the main file unreadable nobody can tell which parts it names, so none of them
         // counts as left over, not even one of a foreign generation an hour old.
         rewrite(m, manifestOf(kTidyJob), [](std::string& bytes) { bytes[4] ^= 1; });
         m.file(jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)", 30, 1h);
     },
     {}, {}, {jobDirOf(kTidyJob) + R"(\manifest-ffffffffffffffff-2.protected)", manifestOf(kTidyJob)}, false},
    {"an empty job without a manifest goes", true,
     [](FakeMachine& m) {
         m.folder(jobDirOf("rollback-empty") + R"(\files)");
         // Both folders were created this moment in real time, and the clock is set to now for
         // this row, so they must be moved back an hour to count as abandoned.
         leftLongAgo(m, {jobDirOf("rollback-empty") + R"(\files)", jobDirOf("rollback-empty")});
     },
     {.emptyJobs = 1}, {jobDirOf("rollback-empty")}, {}},
    {"one just made stays", true, [](FakeMachine& m) { m.folder(jobDirOf("rollback-empty") + R"(\files)"); }, {}, {},
     {jobDirOf("rollback-empty") + R"(\files)"}},
    // Removing the temporary manifest makes its folder new again: the
    // folder's age is the one it had before the tidy.
    {"a job left with only its temporary manifest goes whole", true,
     [](FakeMachine& m) {
         m.folder(jobDirOf(kTidyJob) + R"(\files)");
         m.file(kTmp, 40, 1h);
         leftLongAgo(m, {jobDirOf(kTidyJob) + R"(\files)", jobDirOf(kTidyJob)});
     },
     {.temporaryFiles = 1, .emptyJobs = 1}, {jobDirOf(kTidyJob)}, {}},
    {"a job without a manifest holding a file of the user's stays", false,
     [](FakeMachine& m) { m.file(jobDirOf("rollback-orphan") + R"(\files\00000000_a.tmp)", 5, 1h); }, {}, {},
     {jobDirOf("rollback-orphan") + R"(\files\00000000_a.tmp)"}},
    {"a job holding a link is not touched", false,
     [](FakeMachine& m) {
         // The temporary manifest is old enough to go, yet the link in the same job makes the tidy
         // leave all of it alone, without counting a failure.
         m.file(kTmp, 40, 1h);
         m.file(kOutside + R"(\precious.txt)", 9);
         m.link(jobDirOf(kTidyJob) + R"(\files)", kOutside);
     },
     {}, {}, {kTmp, kOutside + R"(\precious.txt)"}},
};

TEST(QuarantineStartTidy, RemovesWhatCrashesLeftAndNothingBeingWritten) {
    for (const TidyCase& c : kTidyCases) {
        SCOPED_TRACE(c.name);
        FakeMachine m;
        // Has to come before plant, because leftLongAgo works out its times from the fake clock.
        // Set to real time, the clock sees folders made by the test as brand new.
        if (c.justNow) m.os.setNow(std::chrono::system_clock::now());
        c.plant(m);
        const QuarantineTidy tidy = tidyQuarantineLeftovers(m.os);
        EXPECT_EQ(tidy.temporaryFiles, c.removed.temporaryFiles);
        EXPECT_EQ(tidy.leftoverParts, c.removed.leftoverParts);
        EXPECT_EQ(tidy.emptyJobs, c.removed.emptyJobs);
        EXPECT_EQ(tidy.failures, 0);
        for (const std::string& path : c.gone) EXPECT_FALSE(m.exists(path)) << path;
        for (const std::string& path : c.kept) EXPECT_TRUE(m.exists(path)) << path;
        // Some rows have no manifest for this job, and there is nothing to read then. In the
        // others this shows that the tidy took no part the manifest still needs.
        if (m.exists(manifestOf(kTidyJob))) {
            EXPECT_EQ(readQuarantineManifest(m.os, kTidyJob).has_value(), c.jobReads);
        }
    }
}

// The tidy runs when the program starts, before the first operation.
TEST(QuarantineStartTidy, RunsAtStartAndSaysWhatItRemoved) {
    FakeMachine m;
    readableJob(m);
    m.file(kTmp, 40, 1h);
    m.folder(jobDirOf("rollback-empty") + R"(\files)");
    // The logger's callback writes here by reference, so the list is declared before the log and
    // the app and outlives both.
    std::vector<std::string> lines;
    const Logger log(m.os, [&](std::string_view line) { lines.emplace_back(line); });
    App app(m.os, log);
    app.startup();
    EXPECT_FALSE(m.exists(kTmp));
    EXPECT_FALSE(m.exists(jobDirOf("rollback-empty")));
    ASSERT_FALSE(lines.empty());
    // The tidy's report is expected as the last line logged by startup. It is searched for within
    // the line, so text around it does not matter.
    EXPECT_NE(lines.back().find("quarantine leftovers removed: 1 temporary manifests, 0 manifest parts, 1 empty jobs; "
                                "0 could not be removed"),
              std::string::npos)
        << lines.back();
    // The readable job in the same quarantine must come through the tidy fit to be restored.
    const auto restored = app.RestoreQuarantine(kTidyJob);
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_TRUE(restored->ok);
    app.shutdown();
}

}  // namespace
}  // namespace tidora
