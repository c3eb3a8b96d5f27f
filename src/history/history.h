#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/owned.h"
#include "os/os.h"
#include "records/records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tidora {

// The history's SQLite handles, in the one owner of handles.
struct SqliteConnectionTraits {
    using Value = sqlite3*;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept;  // sqlite3_close_v2
};
struct SqliteStatementTraits {
    using Value = sqlite3_stmt*;
    static Value invalid() noexcept { return nullptr; }
    static bool valid(Value value) noexcept { return value != nullptr; }
    static void close(Value value) noexcept;  // sqlite3_finalize
};
using OwnedSqliteConnection = Owned<SqliteConnectionTraits>;
using OwnedSqliteStatement = Owned<SqliteStatementTraits>;

// How long a statement waits for another connection's lock (another
// instance's clean, a backup program) before it gives up with "busy".
inline constexpr std::chrono::milliseconds kHistoryBusyTimeout{5000};

// A clean's warnings as its row keeps them: enough for the page to say why a
// clean failed, without letting a run of thousands of per-file warnings grow
// the history file. A longer text keeps its first characters and ends in "…".
inline constexpr std::size_t kHistoryWarningLimit = 20;
inline constexpr std::size_t kHistoryWarningLength = 500;  // Unicode characters, the "…" included

// Who wrote a row: a clean the user started (window or line mode), a
// scheduled clean, or a scheduled start that cleaned nothing (its warnings
// say why).
enum class HistoryRowKind { Manual, Scheduled, ScheduledSkipped };

// The clean history in RoamingAppData\ZenvoraTidora\cleaner.db. One
// connection shared by all threads; every statement sequence runs under the
// database's own lock, and every value is bound as a parameter.
class HistoryDatabase {
public:
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Why an opening failed; damaged when SQLite found the file is not a
    // sound database (SQLITE_NOTADB, SQLITE_CORRUPT or a quick_check that is
    // not "ok"), as opposed to one it could not reach (busy, I/O, access).
    struct OpenFailure {
        Error error;
        bool damaged = false;
    };
    // Opens with the busy timeout, checks the file (PRAGMA quick_check),
    // creates the table and adds the columns older files lack.
    static std::expected<std::unique_ptr<HistoryDatabase>, OpenFailure> open(const std::string& nativePath);

    // One row of the result as it is at the time: its counters, how it went,
    // its warnings (the first kHistoryWarningLimit, each cut to
    // kHistoryWarningLength characters) and whether it left a job held.
    Status insert(const CleanResult& result, const std::string& cleanedAt,
                  HistoryRowKind kind = HistoryRowKind::Manual);
    // The newest rows first.
    Result<std::vector<CleanHistoryEntry>> newest(std::int64_t limit);
    struct Totals {
        std::int64_t freedBytes = 0;
        std::int64_t runs = 0;
    };
    // Freed bytes of every row; runs counts the rows that cleaned (a skipped
    // scheduled start is none).
    Result<Totals> totals();
    // When the newest scheduled row of the kind (Scheduled: a run that
    // cleaned; ScheduledSkipped: a start that did not) was recorded.
    Result<std::optional<std::string>> lastScheduledAt(HistoryRowKind kind);
    // The scheduled rows no window start has summed yet, summed; they are
    // marked summed in the same transaction.
    Result<ScheduledRunsSummary> takeScheduledSummary();
    Status clear();
    // What a restore or purge did to a job, for the rows that name it.
    struct RollbackChange {
        RollbackState state = RollbackState::Held;  // PartlyRestored, Restored or Purged
        // The job is gone: the rows stop naming it. A job that still holds
        // files stays named, so that it can be restored or purged from there.
        bool jobGone = false;
        // A row that already says partly_restored keeps saying so: for a job
        // that ended because the copies left in it were gone, which is no
        // purge of the files an earlier restore brought back.
        bool keepsPartialRestore = false;
        std::int64_t freedBytes = 0;  // what deleting the job's files gave back; negative counts as 0
        std::string at;               // local time, in cleanedAt's form
    };
    // Freed bytes grow by the change's (saturating); the counters of the
    // clean itself, quarantined bytes included, stay as recorded.
    Status resolveRollback(const std::string& id, const RollbackChange& change);

private:
    explicit HistoryDatabase(OwnedSqliteConnection db) : db_(std::move(db)) {}
    Status initialize();
    Status execute(const char* sql);
    Error lastError() const;

    const OwnedSqliteConnection db_;
    std::mutex mu_;
};

// An open history, and the name a damaged file was kept under when this
// opening had to start a new one (empty otherwise).
struct OpenedHistory {
    std::unique_ptr<HistoryDatabase> database;
    std::string damagedFileKeptAs;
};

// Opens (creating folder and file as needed) and initializes the database.
// A file that is not a sound database is renamed beside itself to
// cleaner.db.damaged-<local date>-<time> (its -journal, -wal and -shm with
// it; an existing name is never replaced) and a new one is created. A folder
// in its place, or a file that cannot be moved, is an error; nothing is
// ever deleted.
Result<OpenedHistory> openDatabase(const os::SystemFolders& folders, const os::FileSystem& fs, const os::Clock& clock);

}  // namespace tidora
