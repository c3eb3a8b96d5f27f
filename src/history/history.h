#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

struct sqlite3;

namespace tidora {

// How long a statement waits for another connection's lock (another
// instance's clean, a backup program) before it gives up with "busy".
inline constexpr std::chrono::milliseconds kHistoryBusyTimeout{5000};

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

    Status insert(const CleanResult& result, const std::string& cleanedAt);
    // The newest rows first.
    Result<std::vector<CleanHistoryEntry>> newest(std::int64_t limit);
    struct Totals {
        std::int64_t freedBytes = 0;
        std::int64_t runs = 0;
    };
    Result<Totals> totals();
    Status clear();
    // The rows of a restored or purged job: freed bytes grow by what the
    // purge freed, the rollback reference goes.
    Status resolveRollback(const std::string& id, std::int64_t freedBytes);

private:
    explicit HistoryDatabase(sqlite3* db) : db_(db) {}
    Status initialize();
    Status execute(const char* sql);
    Error lastError() const;

    sqlite3* db_;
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
