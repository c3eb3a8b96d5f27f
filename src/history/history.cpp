#include "history/history.h"

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <variant>

#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/counters.h"
#include "common/time_format.h"
#include "common/utf.h"
#include "common/windows_path.h"
#include "records/records_json.h"

namespace tidora {
namespace {

// A prepared statement that finalizes itself, or the database's error.
Result<OwnedSqliteStatement> prepare(sqlite3* db, const char* sql) {
    OwnedSqliteStatement statement;
    if (sqlite3_prepare_v2(db, sql, -1, statement.put(), nullptr) != SQLITE_OK) {
        return std::unexpected(Error(sqlite3_errmsg(db)));
    }
    return statement;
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
    "action_json text not null default '[]', "
    "ok integer, "
    "partial integer, "
    "warnings_json text, "
    "rollback_state text, "
    "rollback_resolved_at text, "
    "scheduled integer, "
    "skipped integer, "
    "summary_shown integer)";

// A clean's warnings are one JSON list in warnings_json, as its actions are
// in action_json: they are only ever read with their row, and one insert
// keeps a row and its warnings together, with no second table to join, clear
// or keep in step.
//
// Columns that databases written by older versions lack, in the order added.
// The outcome columns (from ok on) have no default: null marks a row written
// by a version that did not know them, also one an older program adds to
// this file later, and the reader derives their values from the row's other
// columns (see kSelectNewest).
constexpr const char* kUpgrades[] = {
    "alter table clean_history add column rollback_id text not null default ''",
    "alter table clean_history add column action_json text not null default '[]'",
    "alter table clean_history add column quarantined_bytes integer not null default 0",
    "alter table clean_history add column ok integer",
    "alter table clean_history add column partial integer",
    "alter table clean_history add column warnings_json text",
    "alter table clean_history add column rollback_state text",
    "alter table clean_history add column rollback_resolved_at text",
    // The scheduled clean's marks: null (an older row, or one an older
    // program writes) reads as a clean started by the user.
    "alter table clean_history add column scheduled integer",
    "alter table clean_history add column skipped integer",
    "alter table clean_history add column summary_shown integer",
};

// A row of an older version: ok when nothing failed, not partial, no
// warnings, its job held while it names one.
constexpr const char* kSelectNewest =
    "select id, cleaned_at, freed_bytes, coalesce(quarantined_bytes, 0), deleted_files, failed_files, "
    "coalesce(rollback_id, ''), coalesce(ok, failed_files = 0), coalesce(partial, 0), coalesce(warnings_json, '[]'), "
    "coalesce(rollback_state, case when coalesce(rollback_id, '') <> '' then 'held' else 'none' end), "
    "coalesce(rollback_resolved_at, ''), coalesce(scheduled, 0), coalesce(skipped, 0) "
    "from clean_history order by id desc limit ?";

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

constexpr std::string_view kDatabaseName = "cleaner.db";
// Whatever of these the failed opening left goes too, before the database:
// beside the new, empty file SQLite would delete them.
constexpr std::string_view kCompanions[] = {"-journal", "-wal", "-shm"};

// SQLite's own verdict that the bytes are not a sound database; busy, locked,
// I/O and access failures are not, and leave the file where it is.
bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

HistoryDatabase::OpenFailure failureOf(sqlite3* db) {
    return {Error(sqlite3_errmsg(db)), isDamage(sqlite3_errcode(db))};
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// The first characters of the text and "…", limit characters in all; a
// byte that is no UTF-8 counts as one character.
std::string cutToCharacters(const std::string& text, std::size_t limit) {
    std::size_t pos = 0;
    std::size_t count = 0;
    std::size_t kept = 0;
    while (pos < text.size()) {
        if (count + 1 == limit) kept = pos;
        (void)utf::decodeNext(text, pos);
        if (++count > limit) return text.substr(0, kept) + "…";
    }
    return text;
}

std::string storedWarnings(const List<std::string>& warnings) {
    Json list = Json::array();
    for (const std::string& text : warnings) {
        if (list.size() == kHistoryWarningLimit) break;
        list.push_back(cutToCharacters(text, kHistoryWarningLength));
    }
    return dumpCompact(list);
}

// What a row's warnings column holds. Text that is no list of texts (a file
// edited by hand) is named as unreadable; the row is shown all the same.
List<std::string> readWarnings(const std::string& stored) {
    const auto parsed = parseJson(stored);
    const std::string problem = parsed ? "metin listesi bekleniyordu" : parsed.error().text();
    if (parsed && parsed->is_array()) {
        std::vector<std::string> texts;
        for (const Json& element : *parsed) {
            if (!element.is_string()) break;
            texts.push_back(element.get<std::string>());
        }
        if (texts.size() == parsed->size()) return List<std::string>(std::move(texts));
    }
    return List<std::string>{"Bu kaydın uyarıları okunamadı: " + problem};
}

// The state a row keeps; a text this version does not know (a newer
// version's, or one edited by hand) is read as an older row's would be.
RollbackState readRollbackState(const std::string& stored, const std::string& rollbackId) {
    if (const auto known = recordValue<RollbackState>(stored)) return *known;
    return rollbackId.empty() ? RollbackState::None : RollbackState::Held;
}

}  // namespace

void SqliteConnectionTraits::close(Value value) noexcept { sqlite3_close_v2(value); }

void SqliteStatementTraits::close(Value value) noexcept { sqlite3_finalize(value); }

HistoryDatabase::~HistoryDatabase() = default;

Error HistoryDatabase::lastError() const { return Error(sqlite3_errmsg(db_.get())); }

std::expected<std::unique_ptr<HistoryDatabase>, HistoryDatabase::OpenFailure> HistoryDatabase::open(
    const std::string& nativePath) {
    OwnedSqliteConnection connection;
    const int status = sqlite3_open_v2(nativePath.c_str(), connection.put(),
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (status != SQLITE_OK) {
        // SQLite gives a handle for its message even when the open failed.
        return std::unexpected(OpenFailure{
            Error(connection ? sqlite3_errmsg(connection.get()) : sqlite3_errstr(status)), isDamage(status)});
    }
    sqlite3* const db = connection.get();
    std::unique_ptr<HistoryDatabase> database(new HistoryDatabase(std::move(connection)));
    sqlite3_busy_timeout(db, static_cast<int>(kHistoryBusyTimeout.count()));
    // Reads every page once, without the index cross-checks of integrity_check:
    // a history file is small, and a truncated one fails here, not at a later
    // insert.
    {
        auto check = prepare(db, "pragma quick_check");
        if (!check) return std::unexpected(failureOf(db));
        const int step = sqlite3_step(check->get());
        if (step != SQLITE_ROW) return std::unexpected(failureOf(db));
        const std::string verdict = columnText(check->get(), 0);
        if (verdict != "ok") return std::unexpected(OpenFailure{Error("quick_check: " + verdict), true});
    }
    if (auto initialized = database->initialize(); !initialized) {
        return std::unexpected(OpenFailure{initialized.error(), isDamage(sqlite3_errcode(db))});
    }
    return database;
}

Status HistoryDatabase::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
        Error error(message != nullptr ? message : sqlite3_errmsg(db_.get()));
        sqlite3_free(message);
        return std::unexpected(error);
    }
    return {};
}

Status HistoryDatabase::initialize() {
    if (auto created = execute(kCreateTable); !created) return created;
    for (const char* upgrade : kUpgrades) {
        auto added = execute(upgrade);
        if (!added && foldCase(added.error().text()).find("duplicate column") == std::string::npos) return added;
    }
    return {};
}

Status HistoryDatabase::insert(const CleanResult& result, const std::string& cleanedAt, HistoryRowKind kind) {
    Json actions = Json::array();
    for (const ActionResult& action : result.actions) actions.push_back(toJson(action));
    const std::string actionJson = dumpCompact(actions);
    const std::string warningsJson = storedWarnings(result.warnings);
    // A result names its job whenever the job holds files.
    const std::string state(recordText(result.rollbackId.empty() ? RollbackState::None : RollbackState::Held));
    const std::string resolvedAt;
    std::lock_guard lock(mu_);
    auto statement = prepare(db_.get(),
                             "insert into clean_history(cleaned_at, freed_bytes, quarantined_bytes, deleted_files, "
                             "failed_files, rollback_id, action_json, ok, partial, warnings_json, rollback_state, "
                             "rollback_resolved_at, scheduled, skipped) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!statement) return statement.error();
    sqlite3_stmt* raw = statement->get();
    if (!bindAll(raw, {&cleanedAt, result.freedBytes, result.quarantinedBytes, result.deletedFiles, result.failed,
                       &result.rollbackId, &actionJson, std::int64_t{result.ok}, std::int64_t{result.partial},
                       &warningsJson, &state, &resolvedAt, std::int64_t{kind != HistoryRowKind::Manual},
                       std::int64_t{kind == HistoryRowKind::ScheduledSkipped}})) {
        return std::unexpected(lastError());
    }
    if (sqlite3_step(raw) != SQLITE_DONE) return std::unexpected(lastError());
    return {};
}

Result<std::vector<CleanHistoryEntry>> HistoryDatabase::newest(std::int64_t limit) {
    std::lock_guard lock(mu_);
    auto statement = prepare(db_.get(), kSelectNewest);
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
        entry.ok = sqlite3_column_int64(raw, 7) != 0;
        entry.partial = sqlite3_column_int64(raw, 8) != 0;
        entry.warnings = readWarnings(columnText(raw, 9));
        entry.rollbackState = readRollbackState(columnText(raw, 10), entry.rollbackId);
        entry.rollbackResolvedAt = columnText(raw, 11);
        entry.scheduled = sqlite3_column_int64(raw, 12) != 0;
        entry.skipped = sqlite3_column_int64(raw, 13) != 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Result<HistoryDatabase::Totals> HistoryDatabase::totals() {
    std::lock_guard lock(mu_);
    // A skipped scheduled start cleaned nothing and is no run.
    auto statement = prepare(db_.get(),
                             "select coalesce(sum(freed_bytes), 0), coalesce(sum(coalesce(skipped, 0) = 0), 0) "
                             "from clean_history");
    if (!statement) return failWrapped("temizlik geçmişi okunamadı", statement.error());
    sqlite3_stmt* raw = statement->get();
    if (sqlite3_step(raw) != SQLITE_ROW) return failWrapped("temizlik geçmişi okunamadı", lastError());
    return Totals{sqlite3_column_int64(raw, 0), sqlite3_column_int64(raw, 1)};
}

Result<std::optional<std::string>> HistoryDatabase::lastScheduledAt(HistoryRowKind kind) {
    std::lock_guard lock(mu_);
    auto statement = prepare(db_.get(),
                             "select cleaned_at from clean_history where coalesce(scheduled, 0) = 1 and "
                             "coalesce(skipped, 0) = ? order by id desc limit 1");
    if (!statement) return failWrapped("temizlik geçmişi okunamadı", statement.error());
    sqlite3_stmt* raw = statement->get();
    if (!bindAll(raw, {std::int64_t{kind == HistoryRowKind::ScheduledSkipped}})) {
        return failWrapped("temizlik geçmişi okunamadı", lastError());
    }
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) return std::optional<std::string>();
    if (step != SQLITE_ROW) return failWrapped("temizlik geçmişi okunamadı", lastError());
    return std::optional<std::string>(columnText(raw, 0));
}

Result<ScheduledRunsSummary> HistoryDatabase::takeScheduledSummary() {
    std::lock_guard lock(mu_);
    // Read and mark in one transaction: a row is summed by exactly one start.
    if (auto begun = execute("begin immediate"); !begun) return failWrapped("temizlik geçmişi okunamadı", begun.error());
    const auto rollback = [&] { (void)execute("rollback"); };
    ScheduledRunsSummary summary;
    {
        auto statement = prepare(db_.get(),
                                 "select id, cleaned_at, coalesce(skipped, 0), deleted_files, freed_bytes, "
                                 "coalesce(quarantined_bytes, 0), failed_files, coalesce(warnings_json, '[]') "
                                 "from clean_history where coalesce(scheduled, 0) = 1 and "
                                 "coalesce(summary_shown, 0) = 0 order by id");
        if (!statement) {
            rollback();
            return failWrapped("temizlik geçmişi okunamadı", statement.error());
        }
        sqlite3_stmt* raw = statement->get();
        for (;;) {
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) {
                const Error error = lastError();
                statement->reset();
                rollback();
                return failWrapped("temizlik geçmişi taraması başarısız", error);
            }
            const bool skipped = sqlite3_column_int64(raw, 2) != 0;
            summary.lastAt = columnText(raw, 1);
            summary.lastSkipReason.clear();
            if (skipped) {
                ++summary.skipped;
                const std::vector<std::string> warnings = readWarnings(columnText(raw, 7)).items();
                if (!warnings.empty()) summary.lastSkipReason = warnings.front();
                continue;
            }
            ++summary.runs;
            summary.deletedFiles = addCapped(summary.deletedFiles, sqlite3_column_int64(raw, 3));
            summary.freedBytes = addCapped(summary.freedBytes, sqlite3_column_int64(raw, 4));
            summary.quarantinedBytes = addCapped(summary.quarantinedBytes, sqlite3_column_int64(raw, 5));
            summary.failed = addCapped(summary.failed, sqlite3_column_int64(raw, 6));
        }
    }
    if (auto marked = execute("update clean_history set summary_shown = 1 where coalesce(scheduled, 0) = 1 and "
                              "coalesce(summary_shown, 0) = 0");
        !marked) {
        rollback();
        return failWrapped("temizlik geçmişi güncellenemedi", marked.error());
    }
    if (auto committed = execute("commit"); !committed) {
        rollback();
        return failWrapped("temizlik geçmişi güncellenemedi", committed.error());
    }
    return summary;
}

Status HistoryDatabase::clear() {
    std::lock_guard lock(mu_);
    return execute("delete from clean_history");
}

Status HistoryDatabase::resolveRollback(const std::string& id, const RollbackChange& change) {
    const std::string state(recordText(change.state));
    std::lock_guard lock(mu_);
    // Freed bytes saturate at the largest 64-bit value instead of wrapping.
    auto statement = prepare(db_.get(),
                             "update clean_history set freed_bytes = case when ?1 <= 0 then freed_bytes "
                             "when freed_bytes > 9223372036854775807 - ?1 then 9223372036854775807 "
                             "else freed_bytes + ?1 end, "
                             "rollback_state = case when ?4 and rollback_state = 'partly_restored' then rollback_state "
                             "else ?3 end, rollback_resolved_at = ?5, "
                             "rollback_id = case when ?6 then '' else rollback_id end where rollback_id = ?2");
    if (!statement) return statement.error();
    sqlite3_stmt* raw = statement->get();
    if (!bindAll(raw, {change.freedBytes < 0 ? 0 : change.freedBytes, &id, &state,
                       std::int64_t{change.keepsPartialRestore}, &change.at, std::int64_t{change.jobGone}})) {
        return std::unexpected(lastError());
    }
    if (sqlite3_step(raw) != SQLITE_DONE) return std::unexpected(lastError());
    return {};
}

namespace {

// Renames the damaged database and its companions beside themselves, never
// over an existing file, and gives the new name of the database.
Result<std::string> setDamagedFileAside(const os::FileSystem& fs, const os::Clock& clock, const std::string& root) {
    const os::TimePoint now = clock.now();
    const std::string stamp = formatFileStamp(
        std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count(), clock.utcOffsetSeconds(now));
    const auto present = [&](const std::string& name) {
        const auto info = fs.lstat(winpath::join({root, name}));
        return info.has_value() || !info.error().isNotFound();
    };
    std::string keptAs;
    for (int attempt = 1; attempt <= 100 && keptAs.empty(); ++attempt) {
        std::string candidate = std::string(kDatabaseName) + ".damaged-" + stamp;
        if (attempt > 1) candidate += "-" + std::to_string(attempt);
        bool taken = present(candidate);
        for (std::string_view companion : kCompanions) taken = taken || present(candidate + std::string(companion));
        if (!taken) keptAs = std::move(candidate);
    }
    if (keptAs.empty()) return fail("kullanılmayan bir ad bulunamadı");
    auto folder = fs.openDirectory(root);
    if (!folder) return folder.error();
    for (std::string_view companion : kCompanions) {
        const std::string name = std::string(kDatabaseName) + std::string(companion);
        if (!present(name)) continue;
        if (auto moved = (*folder)->moveFileTo(name, **folder, keptAs + std::string(companion), os::ExistingTarget::Refuse);
            !moved) {
            return moved.error();
        }
    }
    if (auto moved = (*folder)->moveFileTo(kDatabaseName, **folder, keptAs, os::ExistingTarget::Refuse); !moved) {
        return moved.error();
    }
    return keptAs;
}

}  // namespace

Result<OpenedHistory> openDatabase(const os::SystemFolders& folders, const os::FileSystem& fs, const os::Clock& clock) {
    const auto root = applicationStateRoot(folders, fs);
    if (!root) return failWrapped("uygulama veri kökü alınamadı", root.error());
    if (auto created = fs.createDirectories(*root); !created) return created.error();
    const std::string path = winpath::join({*root, std::string(kDatabaseName)});
    // SQLite would only say it cannot open the file; a folder is never moved or removed.
    if (const auto info = fs.lstat(path); info && info->isDirectory()) {
        return fail("temizlik geçmişi dosyasının yerinde bir klasör var: " + path);
    }
    const auto file = fs.nativeFilePath(path);
    if (!file) return file.error();
    auto opened = HistoryDatabase::open(*file);
    if (opened) return OpenedHistory{std::move(*opened), {}};
    if (!opened.error().damaged) return std::unexpected(opened.error().error);
    auto keptAs = setDamagedFileAside(fs, clock, *root);
    if (!keptAs) {
        return failWrapped("temizlik geçmişi dosyası bozuk ve kenara alınamadı", keptAs.error());
    }
    auto fresh = HistoryDatabase::open(*file);
    if (!fresh) return std::unexpected(fresh.error().error);
    return OpenedHistory{std::move(*fresh), std::move(*keptAs)};
}

}  // namespace tidora
