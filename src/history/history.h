#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "os/os.h"
#include "records/records.h"

struct sqlite3;

namespace tidora {

// The clean history in RoamingAppData\ZenvoraTidora\cleaner.db. One
// connection shared by all threads; every statement sequence runs under the
// database's own lock, and every value is bound as a parameter.
class HistoryDatabase {
public:
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    static Result<std::unique_ptr<HistoryDatabase>> open(const std::string& nativePath);

    // Creates the table and adds the columns older files lack.
    Status initialize();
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
    Status execute(const char* sql);
    Error lastError() const;

    sqlite3* db_;
    std::mutex mu_;
};

// Opens (creating folder and file as needed) and pings the database.
Result<std::unique_ptr<HistoryDatabase>> openDatabase(const os::SystemFolders& folders, const os::FileSystem& fs);

}  // namespace tidora
