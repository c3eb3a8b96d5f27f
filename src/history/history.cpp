#include "history/history.h"

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <variant>

#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/windows_path.h"
#include "records/records_json.h"

namespace tidora {
namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A prepared statement that finalizes itself, or the database's error.
Result<Statement> prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return std::unexpected(Error(sqlite3_errmsg(db)));
    return Statement(raw);
}

constexpr const char* kCreateTable =
    "create table if not exists clean_history("
    "id integer primary key autoincrement, "
    "cleaned_at text not null, "
    "freed_bytes integer not null, "
    "quarantined_bytes integer not null default 0, "
    "deleted_files integer not null, "
    "failed_files integer not null, "
    "rollback_id text not null default '', "
    "action_json text not null default '[]')";

// Columns that databases written by older versions lack, in the order added.
constexpr const char* kUpgrades[] = {
    "alter table clean_history add column rollback_id text not null default ''",
    "alter table clean_history add column action_json text not null default '[]'",
    "alter table clean_history add column quarantined_bytes integer not null default 0",
};

// Binds the values in order, from parameter 1 on; false as soon as one bind
// fails, with the reason left in the database's error message.
bool bindAll(sqlite3_stmt* statement, std::initializer_list<std::variant<std::int64_t, const std::string*>> values) {
    int index = 1;
    for (const auto& value : values) {
        const int status = std::holds_alternative<std::int64_t>(value)
                               ? sqlite3_bind_int64(statement, index, std::get<std::int64_t>(value))
                               : sqlite3_bind_text(statement, index, std::get<const std::string*>(value)->c_str(), -1,
                                                   SQLITE_TRANSIENT);
        if (status != SQLITE_OK) return false;
        ++index;
    }
    return true;
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

}  // namespace

HistoryDatabase::~HistoryDatabase() { sqlite3_close_v2(db_); }

Error HistoryDatabase::lastError() const { return Error(sqlite3_errmsg(db_)); }

Result<std::unique_ptr<HistoryDatabase>> HistoryDatabase::open(const std::string& nativePath) {
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(nativePath.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (status != SQLITE_OK) {
        Error error(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status));
        sqlite3_close_v2(db);
        return std::unexpected(error);
    }
    std::unique_ptr<HistoryDatabase> database(new HistoryDatabase(db));
    // A ping: the file must be a database this library can read.
    if (auto ping = database->execute("select count(*) from sqlite_master"); !ping) return std::unexpected(ping.error());
    return database;
}

Status HistoryDatabase::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        Error error(message != nullptr ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return std::unexpected(error);
    }
    return {};
}

Status HistoryDatabase::initialize() {
    std::lock_guard lock(mu_);
    if (auto created = execute(kCreateTable); !created) return created;
    for (const char* upgrade : kUpgrades) {
        auto added = execute(upgrade);
        if (!added && foldCase(added.error().text()).find("duplicate column") == std::string::npos) return added;
    }
    return {};
}

Status HistoryDatabase::insert(const CleanResult& result, const std::string& cleanedAt) {
    Json actions = Json::array();
    for (const ActionResult& action : result.actions) actions.push_back(toJson(action));
    const std::string actionJson = dumpCompact(actions);
    std::lock_guard lock(mu_);
    auto statement = prepare(db_,
                             "insert into clean_history(cleaned_at, freed_bytes, quarantined_bytes, deleted_files, "
                             "failed_files, rollback_id, action_json) values(?, ?, ?, ?, ?, ?, ?)");
    if (!statement) return std::unexpected(statement.error());
    sqlite3_stmt* raw = statement->get();
    if (!bindAll(raw, {&cleanedAt, result.freedBytes, result.quarantinedBytes, result.deletedFiles, result.failed,
                       &result.rollbackId, &actionJson})) {
        return std::unexpected(lastError());
    }
    if (sqlite3_step(raw) != SQLITE_DONE) return std::unexpected(lastError());
    return {};
}

Result<std::vector<CleanHistoryEntry>> HistoryDatabase::newest(std::int64_t limit) {
    std::lock_guard lock(mu_);
    auto statement = prepare(db_,
                             "select id, cleaned_at, freed_bytes, coalesce(quarantined_bytes, 0), deleted_files, "
                             "failed_files, coalesce(rollback_id, '') from clean_history order by id desc limit ?");
    if (!statement) return failWrapped("temizlik geçmişi okunamadı", statement.error());
    sqlite3_stmt* raw = statement->get();
    if (!bindAll(raw, {limit})) return failWrapped("temizlik geçmişi okunamadı", lastError());
    std::vector<CleanHistoryEntry> entries;
    for (;;) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) return failWrapped("temizlik geçmişi taraması başarısız", lastError());
        CleanHistoryEntry entry;
        entry.id = sqlite3_column_int64(raw, 0);
        entry.cleanedAt = columnText(raw, 1);
        entry.freedBytes = sqlite3_column_int64(raw, 2);
        entry.quarantinedBytes = sqlite3_column_int64(raw, 3);
        entry.deletedFiles = sqlite3_column_int64(raw, 4);
        entry.failed = sqlite3_column_int64(raw, 5);
        entry.rollbackId = columnText(raw, 6);
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<HistoryDatabase::Totals> HistoryDatabase::totals() {
    std::lock_guard lock(mu_);
    auto statement = prepare(db_, "select coalesce(sum(freed_bytes), 0), count(*) from clean_history");
    if (!statement) return failWrapped("temizlik geçmişi okunamadı", statement.error());
    sqlite3_stmt* raw = statement->get();
    if (sqlite3_step(raw) != SQLITE_ROW) return failWrapped("temizlik geçmişi okunamadı", lastError());
    return Totals{sqlite3_column_int64(raw, 0), sqlite3_column_int64(raw, 1)};
}

Status HistoryDatabase::clear() {
    std::lock_guard lock(mu_);
    return execute("delete from clean_history");
}

Status HistoryDatabase::resolveRollback(const std::string& id, std::int64_t freedBytes) {
    std::lock_guard lock(mu_);
    // Saturates at the largest 64-bit value instead of wrapping.
    auto statement = prepare(db_,
                             "update clean_history set freed_bytes = case when ?1 <= 0 then freed_bytes "
                             "when freed_bytes > 9223372036854775807 - ?1 then 9223372036854775807 "
                             "else freed_bytes + ?1 end, quarantined_bytes = 0, rollback_id = '' where rollback_id = ?2");
    if (!statement) return std::unexpected(statement.error());
    sqlite3_stmt* raw = statement->get();
    if (!bindAll(raw, {freedBytes < 0 ? 0 : freedBytes, &id})) return std::unexpected(lastError());
    if (sqlite3_step(raw) != SQLITE_DONE) return std::unexpected(lastError());
    return {};
}

Result<std::unique_ptr<HistoryDatabase>> openDatabase(const os::SystemFolders& folders, const os::FileSystem& fs) {
    const auto root = applicationStateRoot(folders, fs);
    if (!root) return failWrapped("uygulama veri kökü alınamadı", root.error());
    if (auto created = fs.createDirectories(*root); !created) return std::unexpected(created.error());
    const auto file = fs.nativeFilePath(winpath::join({*root, "cleaner.db"}));
    if (!file) return std::unexpected(file.error());
    return HistoryDatabase::open(*file);
}

}  // namespace tidora
