#include "quarantine/quarantine_inventory.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/count_sentence.h"
#include "common/counters.h"
#include "common/text.h"
#include "common/windows_path.h"
#include "files/file_walk.h"
#include "files/safe_deletion.h"
#include "history/history.h"
#include "quarantine/quarantine_claims.h"
#include "quarantine/quarantine_move.h"
#include "quarantine/quarantine_orphans.h"
#include "records/clean_result.h"

namespace tidora {
namespace {

constexpr std::size_t kMaxTargetNames = 4;

// The name the listing shows for an entry's target: the last element of its
// allowed root (of the original's folder when that is blank).
std::string entryTargetName(const QuarantineEntry& entry) {
    return trimSpace(
        winpath::base(trimSpace(entry.allowedRoot).empty() ? winpath::dir(entry.originalPath) : entry.allowedRoot));
}

// The names of a job's targets, each once, in entry order.
std::string jobTargetNames(const std::vector<QuarantineEntry>& entries) {
    std::vector<std::string> names;
    for (const QuarantineEntry& entry : entries) {
        std::string name = entryTargetName(entry);
        const bool known =
            std::any_of(names.begin(), names.end(), [&](const std::string& n) { return equalFold(n, name); });
        if (!name.empty() && !known) names.push_back(std::move(name));
    }
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// The files and bytes a manifest lists, each sum capped.
std::pair<std::int64_t, std::int64_t> listedTotals(const std::vector<QuarantineEntry>& entries) {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    for (const QuarantineEntry& entry : entries) {
        if (entry.files > 0) files = addCapped(files, entry.files);
        if (entry.bytes > 0) bytes = addCapped(bytes, entry.bytes);
    }
    return {files, bytes};
}

// Deletes a whole job folder; the first error is kept when it stays.
Status removeJobTree(const os::Os& os, std::string_view jobDir) {
    const auto removal = removeJobFolder(os, jobDir);
    if (!removal) return removal.error();
    if (!removal->folderGone) return std::unexpected(removal->firstError.value_or(Error("klasör boş değil")));
    return {};
}

struct TreeCount {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};

enum class Manifests { Skip, Count };

// Files of a job tree; manifests are skipped unless asked for. Errors ignored.
TreeCount countJobFiles(const os::FileSystem& fs, std::string_view jobDir, Manifests manifests) {
    TreeCount count;
    const std::string rootPath(jobDir);
    auto root = fs.openDirectory(rootPath);
    if (!root) return count;
    WalkOptions options;
    options.order = WalkOrder::AsListed;
    options.descent = WalkDescent::AfterFolder;
    // A link to a folder is passed by; any other entry that is not a folder counts.
    options.links = WalkLinks::Visit;
    options.onFile = [&](const WalkEntry& entry) {
        if (entry.info.isDirectory()) return WalkStep::Continue;
        // A manifest, its parts of any generation, or one being written or
        // left by a crash in the middle of a write, is no file of the user's.
        if (manifests == Manifests::Skip && isQuarantineManifestFileName(entry.name)) return WalkStep::Continue;
        count.files = addCapped(count.files, 1);
        count.bytes = addCapped(count.bytes, entry.info.size);
        return WalkStep::Continue;
    };
    // The count is what the walk is for; how it ended adds nothing.
    (void)walkFolder(**root, rootPath, options);
    return count;
}

// Whether the job still holds anything but its manifest (older jobs kept
// copies outside files\); a files folder that cannot be read holds something.
bool jobHoldsFiles(const os::Os& os, std::string_view jobDir) {
    const auto entries = os::listDirectory(os, winpath::join({jobDir, "files"}));
    if (!entries && !entries.error().isNotFound()) return true;
    return countJobFiles(os, jobDir, Manifests::Skip).files > 0;
}

CleanResult purgeResult(std::string_view id, const char* actionName, std::string message, std::int64_t files,
                        std::int64_t freed) {
    CleanResult result;
    result.ok = true;
    result.deletedFiles = files;
    result.freedBytes = freed;
    result.rollbackId = id;
    ActionResult action;
    action.name = actionName;
    action.ok = true;
    action.status = ActionStatus::Completed;
    action.message = std::move(message);
    action.deletedFiles = files;
    action.freedBytes = freed;
    result.actions = {action};
    return result;
}

// The plain files a job holds below its "files" folder, by case-folded path
// below it ("name", or "folder\\name"), with their sizes; empty when the
// folder cannot be read.
using StoredCopies = std::unordered_map<std::string, std::int64_t>;
StoredCopies storedCopies(const os::Os& os, std::string_view jobDir) {
    StoredCopies copies;
    const std::string filesDir = winpath::join({jobDir, "files"});
    const auto add = [&](const std::string& folder, const std::string& prefix, std::vector<std::string>* folders) {
        auto entries = os::listDirectory(os, folder);
        if (!entries) return;
        copies.reserve(copies.size() + entries->size());
        for (const os::DirectoryEntry& entry : *entries) {
            if (entry.info.hasReparseAttribute()) continue;
            if (!entry.info.isDirectory()) {
                copies.emplace(foldCase(prefix + entry.name), entry.info.size);
            } else if (folders != nullptr && validStoredFolderName(entry.name)) {
                folders->push_back(entry.name);
            }
        }
    };
    std::vector<std::string> folders;
    add(filesDir, "", &folders);
    for (const std::string& folder : folders) add(winpath::join({filesDir, folder}), folder + "\\", nullptr);
    return copies;
}

std::string storedCopyKey(const QuarantineEntry& entry) {
    return foldCase(entry.storedFolder.empty() ? entry.storedName : entry.storedFolder + "\\" + entry.storedName);
}

}  // namespace

std::string findQuarantineDir(const os::Os& os, std::string_view id) {
    if (!validQuarantineId(id)) return {};
    for (const std::string& root : {quarantineRoot(os), legacyQuarantineRoot(os)}) {
        const std::string dir = quarantineDirAtRoot(root, id);
        if (dir.empty()) continue;
        const auto info = os.lstat(dir);
        if (info && info->isDirectory() && !info->hasReparseAttribute()) return dir;
    }
    return {};
}

bool hasQuarantineManifestFile(const os::Os& os, std::string_view jobDir) {
    return os.lstat(winpath::join({jobDir, "manifest.protected"})).has_value() ||
           os.lstat(winpath::join({jobDir, "manifest.json"})).has_value();
}

Status resolveRollbackReference(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                HistoryDatabase::RollbackChange change) {
    const std::string job = trimSpace(id);
    if (history == nullptr || job.empty()) return {};
    change.at = os::localTimestamp(os, os.now());
    return history->resolveRollback(job, change);
}

std::optional<QuarantineJob> inspectOrphanedQuarantineJob(const os::Os& os, std::string_view id,
                                                          std::string_view jobDir) {
    if (!validQuarantineId(id) || !validateQuarantineTreeNoReparse(os, jobDir)) return std::nullopt;
    const auto info = os.lstat(jobDir);
    const TreeCount count = countJobFiles(os, jobDir, Manifests::Skip);
    if (count.files == 0) return std::nullopt;
    QuarantineJob job;
    job.id = trimSpace(id);
    job.createdAt = os::localTimestamp(os, info ? info->modified : os.now());
    job.entryCount = count.files;
    job.totalFiles = count.files;
    job.totalBytes = count.bytes;
    job.targetNames = {"Yetim Karantina Kaydı"};
    job.orphan = true;
    return job;
}

QuarantineInventory listQuarantineJobs(const os::Os& os, const RuleNameOf& ruleName) {
    QuarantineInventory inventory;
    inventory.jobs = List<QuarantineJob>::empty();
    std::vector<std::string> warnings;
    std::vector<std::string> roots;
    for (std::string root : {trimSpace(quarantineRoot(os)), trimSpace(legacyQuarantineRoot(os))}) {
        if (!root.empty() && std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    std::set<std::string> seen;
    for (const std::string& root : roots) {
        auto entries = os::listDirectory(os, root);
        if (!entries) {
            if (!entries.error().isNotFound()) warnings.push_back("Karantina kökü okunamadı: " + entries.error().text());
            continue;
        }
        std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const os::DirectoryEntry& entry : *entries) {
            const std::string name = trimSpace(entry.name);
            if (!entry.info.isDirectory() || !validQuarantineId(name) || !seen.insert(foldCase(name)).second) continue;
            const auto read = readQuarantineManifest(os, name);
            if (read) {
                QuarantineJob job;
                job.id = name;
                job.createdAt = read->manifest.createdAt;
                const StoredCopies held = storedCopies(os, read->jobDir);
                std::vector<std::string> names;
                for (const QuarantineEntry& entry : read->manifest.entries) {
                    QuarantineEntry item = entry;
                    const bool inFiles = !item.storedName.empty() && !item.wasDirectory &&
                                         winpath::samePath(item.quarantinedPath, storedCopyPath(read->jobDir, item));
                    if (inFiles) {
                        // The manifest written before the moves also names
                        // files that never came (a clean ended midway) and
                        // those a restore took back: only what is held counts.
                        const auto copy = held.find(storedCopyKey(item));
                        if (copy == held.end()) continue;
                        item.bytes = copy->second;
                    }
                    ++job.entryCount;
                    // A part that would overflow the total is left out of it.
                    if (item.bytes > 0) job.totalBytes = addChecked(job.totalBytes, item.bytes).value_or(job.totalBytes);
                    if (item.files > 0) job.totalFiles = addChecked(job.totalFiles, item.files).value_or(job.totalFiles);
                    std::string target = ruleName ? ruleName(item.ruleKey) : std::string();
                    if (target.empty()) target = entryTargetName(item);
                    const bool known = std::any_of(names.begin(), names.end(),
                                                   [&](const std::string& n) { return equalFold(n, target); });
                    if (!target.empty() && !known && names.size() < kMaxTargetNames) names.push_back(std::move(target));
                }
                job.targetNames = List<std::string>(std::move(names));
                inventory.jobs.push_back(std::move(job));
                continue;
            }
            const std::string folder = winpath::join({root, name});
            if (auto orphan = inspectOrphanedQuarantineJob(os, name, folder)) {
                inventory.jobs.push_back(std::move(*orphan));
            } else if (isQuarantinePath(os, folder)) {
                // A job with nothing left to restore: tidying only. What
                // cannot be removed now is looked at again by the next
                // listing; so is a folder changed just now, which may be the
                // job another instance is about to write its manifest into.
                const auto age = os.now() - entry.info.modified;
                if (age > kJobBeingWrittenFor || age < -kJobBeingWrittenFor) {
                    (void)removeValidatedQuarantineJob(os, folder);
                }
            } else {
                warnings.push_back(name + " karantina kaydı doğrulanamadı: " + read.error().text());
            }
        }
    }
    std::vector<QuarantineJob>& jobs = inventory.jobs.mutableItems();
    std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    for (const QuarantineJob& job : jobs) {
        if (job.totalBytes > 0) {
            inventory.totalBytes = addChecked(inventory.totalBytes, job.totalBytes).value_or(inventory.totalBytes);
        }
    }
    std::vector<std::string> kept;
    for (const std::string& warning : warnings) {
        std::string trimmed = trimSpace(warning);
        if (!trimmed.empty() && std::find(kept.begin(), kept.end(), trimmed) == kept.end()) kept.push_back(trimmed);
    }
    inventory.warnings = List<std::string>(std::move(kept));
    return inventory;
}

Result<PurgedFiles> removeValidatedQuarantineJob(const os::Os& os, std::string_view jobDir, const ProgressSink& progress,
                                                 std::unique_ptr<os::HeldFile>* hold) {
    if (auto valid = validateQuarantineTreeNoReparse(os, jobDir); !valid) return valid.error();
    const StorageRootAndBase storage = quarantineStorageRootAndBase(os, jobDir);
    const std::string filesDir = winpath::join({jobDir, "files"});
    std::int64_t failures = 0;
    std::optional<Error> firstError;
    // What this removal itself deleted: a file a restore took back a moment
    // before is not counted, and neither is the space other programs freed.
    PurgedFiles purged;
    // Deletes the files of one folder, and the copies' folders below "files"
    // with theirs.
    const auto removeIn = [&](auto& self, os::DirectoryHandle& folder, bool copiesFolders) -> void {
        auto entries = folder.readEntries();
        if (!entries) return;
        for (const os::DirectoryEntry& entry : *entries) {
            const bool isFolder = entry.info.isDirectory() && !entry.info.hasReparseAttribute();
            if (isFolder && copiesFolders && validStoredFolderName(entry.name)) {
                const std::int64_t failedBefore = failures;
                if (auto below = folder.openChild(entry.name)) {
                    self(self, **below, false);
                    below->reset();
                }
                // A folder that keeps a copy that could not go is that
                // copy's failure, not one more.
                if (failures > failedBefore) continue;
            }
            const Status removed = isFolder ? folder.removeEmptyDirectory(entry.name) : folder.deleteFile(entry.name);
            if (!removed) {
                ++failures;
                if (!firstError) firstError = removed.error();
                if (!isFolder) progress.fileSkipped();
            } else if (!isFolder) {
                purged.files = addCapped(purged.files, 1);
                purged.bytes = addCapped(purged.bytes, entry.info.size);
                progress.fileDone(entry.info.size);
            }
        }
    };
    if (auto files = openFolderChain(os, storage.base, filesDir, MissingFolders::Refuse)) {
        removeIn(removeIn, **files, true);
        files->reset();
        // Fails while entries remain, which the listing below finds and reports.
        if (auto job = openFolderChain(os, storage.base, jobDir, MissingFolders::Refuse)) (void)(*job)->removeEmptyDirectory("files");
    }
    const auto remaining = os::listDirectory(os, filesDir);
    if (!remaining || remaining->empty()) {
        Status removed = removeJobTree(os, jobDir);
        if (!removed && hold != nullptr && *hold) {
            // Everything went but the held file, which goes as its hold
            // ends, and the folder it kept: the folder goes after it. Another
            // process that holds it in between finds no manifest and does
            // nothing; the folder it leaves holds nothing of the user's and
            // no record, so no listing shows it and the next start tidies it.
            hold->reset();
            removed = removeJobTree(os, jobDir);
            if (!removed && !hasQuarantineManifestFile(os, jobDir) && !jobHoldsFiles(os, jobDir)) removed = Status();
        }
        if (!removed) return failWrapped("karantina kalıcı olarak silinemedi", removed.error());
        return purged;
    }
    const Error cause = firstError.value_or(Error("klasör boş değil"));
    if (failures > 0) {
        return failWrapped(countSentence(failures,
                                         " karantina dosyası açık olan bir uygulama (örn. tarayıcı) tarafından "
                                         "kullanıldığı için silinemedi. Lütfen uygulamayı kapatıp tekrar deneyin"),
                           cause);
    }
    return failWrapped("karantina dosyaları silinemedi", cause);
}

Result<PurgedFiles> purgeOrphanedQuarantineJob(const os::Os& os, std::string_view jobDir) {
    if (auto valid = validateQuarantineTreeNoReparse(os, jobDir); !valid) return valid.error();
    const auto removal = removeJobFolder(os, jobDir);
    if (!removal) return failWrapped("karantina klasörü silinemedi", removal.error());
    if (!removal->folderGone) {
        return failWrapped("karantina klasörü silinemedi", removal->firstError.value_or(Error("klasör boş değil")));
    }
    return PurgedFiles{removal->storedFiles, removal->storedBytes};
}

namespace {

// The job's manifest, read under the job folder's hold for the work (taken
// before the read, so that what the work does follows the manifest as no
// other process's restore or purge can change it meanwhile). A job that is
// not there gets the read's own error.
Result<ReadManifest> readHeldManifest(const os::Os& os, std::string_view id, QuarantineWork work,
                                      std::unique_ptr<os::HeldFile>& hold) {
    const auto holdAt = [&](const std::string& dir) -> Status {
        hold.reset();
        if (auto valid = validateQuarantineStoragePath(os, dir); !valid) return valid;
        auto held = holdQuarantineJob(os, dir, work);
        if (!held) return held.error();
        hold = std::move(*held);
        return {};
    };
    const std::string dir = findQuarantineDir(os, id);
    if (!dir.empty()) {
        if (auto held = holdAt(dir); !held) return held.error();
    }
    auto read = readQuarantineManifest(os, id);
    if (!read || (!dir.empty() && winpath::samePath(read->jobDir, dir))) return read;
    // The manifest lives in the other root's folder (the first one holds
    // none): that folder is the one to hold.
    if (auto held = holdAt(read->jobDir); !held) return held.error();
    return readQuarantineManifest(os, id);
}

// The roots a restore checks each entry against, from one resolution of the
// system's folders for the whole job: under Wine every resolution asks the
// registry and the shell again, which for one file costs more than its move.
// All empty when the folders cannot be resolved, so that every entry is
// refused by the check that needs them.
struct RestoreRoots {
    QuarantineRoots quarantine;
    std::vector<std::string> trustedUserState;
};

RestoreRoots resolveRestoreRoots(const os::Os& os) {
    const auto paths = resolvePlatformPaths(os, os);
    if (!paths) return {};
    return {quarantineRoots(*paths), trustedUserStateRoots(*paths)};
}

// A copy that is no longer the file that was moved in stays in the job: a
// restore puts back what the user had, or nothing.
Status checkStoredCopy(const QuarantineEntry& entry, const os::FileInfo& stored) {
    if (!entry.atMove) return {};
    const std::string refused = "karantinadaki kopya taşındığından beri değişmiş (";
    if (stored.size != entry.atMove->size) {
        return fail(refused + "boyut " + std::to_string(entry.atMove->size) + " → " + std::to_string(stored.size) +
                    " bayt); geri alınmadı");
    }
    if (fileTimeTicks(stored.modified) != entry.atMove->lastWriteTicks) {
        return fail(refused + "son yazma zamanı farklı); geri alınmadı");
    }
    return {};
}

// The folders a restore moves between, held from one entry to the next: the
// chain of the stored copies' folder from the quarantine's base, and the chain
// of the original's folder from its trusted root. Every entry still has its
// paths checked for links first; only the opening of the same folders again,
// a round trip to the server per folder under Wine, is saved.
class RestoreFolders {
public:
    explicit RestoreFolders(const os::Os& os) : os_(os) {}
    FolderChain& stored(const std::string& base) { return chain(stored_, base); }
    // The original's folder, created where missing; `opened` tells whether
    // anything was opened or made for it, or the folder of the entry before
    // was held already.
    Result<os::DirectoryHandle*> original(const std::string& base, const std::string& target, bool& opened) {
        opened = !original_ || original_->base() != winpath::clean(base) || originalTarget_ != target;
        originalTarget_.clear();
        auto folder = chain(original_, base).open(target, MissingFolders::Create);
        if (folder) originalTarget_ = target;
        return folder;
    }

private:
    FolderChain& chain(std::optional<FolderChain>& held, const std::string& base) {
        if (!held || held->base() != winpath::clean(base)) {
            if (held) held->close();
            held.emplace(os_, base);
        }
        return *held;
    }
    const os::Os& os_;
    std::optional<FolderChain> stored_;
    std::optional<FolderChain> original_;
    std::string originalTarget_;  // what original_ holds, empty after a failure
};

// An entry of the manifest written before the moves that no later write
// confirmed (a job's copies are spread over folders since the size and time
// of each copy are recorded right after its move), whose copy is not in the
// job while a file stands at its path: the file never left. It happens when
// the writes after the moves failed (a full disk) or the clean was killed.
bool neverMoved(const os::Os& os, const QuarantineEntry& entry) {
    if (entry.atMove || entry.storedFolder.empty() || entry.wasDirectory) return false;
    const auto stored = os.lstat(entry.quarantinedPath);
    if (stored || !stored.error().isNotFound()) return false;
    const auto original = os.lstat(entry.originalPath);
    return original && !original->isDirectory() && !original->isLink() && !original->hasReparseAttribute();
}

// A file whose copy is gone from the job while the file at its path has the
// size and last-write time its copy had when it was moved in: an earlier
// restore that was stopped before it could record its work put it back. A
// program that wrote the file again would have changed its time.
bool restoredBefore(const QuarantineEntry& entry, const os::FileInfo& original) {
    return entry.atMove && !original.isDirectory() && !original.isLink() && !original.hasReparseAttribute() &&
           original.size == entry.atMove->size && fileTimeTicks(original.modified) == entry.atMove->lastWriteTicks;
}

enum class Restored { Now, Before };

// The job's folder is checked by the caller; each entry then checks the path
// of its stored copy's folder, the job's own part of it included.
Result<Restored> restoreEntry(const os::Os& os, const RestoreRoots& roots, RestoreFolders& folders,
                              std::string_view jobDir, const QuarantineEntry& entry) {
    if (!winpath::isWithinPath(entry.quarantinedPath, jobDir) || winpath::samePath(entry.quarantinedPath, jobDir)) {
        return fail("karantina girdisi iş klasörü dışında");
    }
    const std::string trusted = containingRoot(roots.trustedUserState, entry.originalPath);
    const std::string allowed = trimSpace(entry.allowedRoot).empty() ? trusted : entry.allowedRoot;
    if (trusted.empty() || allowed.empty() || !isSafeTarget(entry.originalPath, {allowed})) {
        return fail("geri yükleme hedefi güvenilir kullanıcı veri kökü dışında");
    }
    const std::string parentPath = winpath::dir(entry.originalPath);
    if (auto checked = ensureNoReparseComponents(os, trusted, parentPath); !checked) {
        return failWrapped("geri yükleme hedef yolu güvenli değil", checked.error());
    }
    // The parent chain is created and held open element by element, so the
    // file goes back exactly where the checks looked; when anything was
    // opened or made for it, the path is checked again.
    bool opened = false;
    auto parent = folders.original(trusted, parentPath, opened);
    if (!parent) return parent.error();
    if (opened) {
        if (auto checked = ensureNoReparseComponents(os, trusted, parentPath); !checked) {
            return failWrapped("geri yükleme hedef yolu oluşturulduktan sonra doğrulanamadı", checked.error());
        }
    }

    if (!isQuarantinePath(roots.quarantine, entry.quarantinedPath) || trimSpace(entry.originalPath).empty()) {
        return fail("karantina yolu güvenli değil");
    }
    const auto stored = os.lstat(entry.quarantinedPath);
    if (!stored) {
        if (!stored.error().isNotFound()) return failWrapped("karantinadaki kopya incelenemedi", stored.error());
        // Whatever else stands at the original path may be the program's own
        // new file: it is named, never taken for ours.
        if (const auto original = os.lstat(entry.originalPath)) {
            if (restoredBefore(entry, *original)) return Restored::Before;
            return fail("karantinadaki kopya bulunamadı; özgün konumdaki dosyaya dokunulmadı: " + entry.originalPath);
        }
        return fail("karantinadaki kopya bulunamadı; geri alınamadı");
    }
    if (stored->isLink() || stored->hasReparseAttribute()) return fail("karantina girdisi reparse point olamaz");
    if (entry.wasDirectory) return fail("eski biçimli klasör girdileri bu sürümde geri alınamıyor");
    // The job's folders are held first: one swapped for a link is refused
    // before anything read through it is judged.
    const StorageRootAndBase storage = quarantineStorageRootAndBase(roots.quarantine, jobDir);
    const std::string storedFolderPath = winpath::dir(entry.quarantinedPath);
    if (auto checked = ensureNoReparseComponents(os, storage.base, storedFolderPath); !checked) {
        return failWrapped("karantina depolama yolu güvenli değil", checked.error());
    }
    auto storedFolder = folders.stored(storage.base).open(storedFolderPath);
    if (!storedFolder) return storedFolder.error();
    if (auto unchanged = checkStoredCopy(entry, *stored); !unchanged) return unchanged.error();
    // The move itself refuses a name that is taken: whatever stands there is
    // looked at only then, which spares a lookup of a name that is not there
    // (a read of the whole folder under Wine) for every file that comes back.
    // It also refuses a copy another program holds (its open asks for the
    // delete right, which such a holder does not share), so no probe of the
    // copy, an open and a close of it by path, goes before it.
    Status moved = moveQuarantineFile(os, **storedFolder, winpath::base(entry.quarantinedPath), entry.quarantinedPath,
                                      **parent, winpath::base(entry.originalPath), os::ExistingTarget::Refuse,
                                      InUseCheck::AlreadyAsked);
    if (moved) return Restored::Now;
    if (const auto original = os.lstat(entry.originalPath)) {
        if (original->isLink() || original->hasReparseAttribute()) return fail("geri yükleme hedefi reparse point olamaz");
        return fail("hedef zaten var: " + entry.originalPath);
    }
    if (moved.error().isInUse()) {
        return failWrapped("karantinadaki kopya başka bir işlem tarafından kullanılıyor ya da erişilemiyor", moved.error());
    }
    return moved.error();
}

}  // namespace

Status restoreQuarantineEntryFromJob(const os::Os& os, std::string_view jobDir, const QuarantineEntry& entry) {
    const RestoreRoots roots = resolveRestoreRoots(os);
    if (auto valid = validateQuarantineStoragePath(os, roots.quarantine, jobDir); !valid) return valid;
    RestoreFolders folders(os);
    auto restored = restoreEntry(os, roots, folders, jobDir, entry);
    if (!restored) return restored.error();
    return {};
}

Result<CleanResult> restoreQuarantineJob(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                         const ProgressSink& progress) {
    std::unique_ptr<os::HeldFile> hold;
    auto read = readHeldManifest(os, id, QuarantineWork::Restore, hold);
    if (!read) return read.error();
    CleanResult result;
    result.ok = true;
    result.rollbackId = trimSpace(id);
    std::vector<QuarantineEntry> remaining;
    const RestoreRoots roots = resolveRestoreRoots(os);
    // A job folder that is not a plain folder below the quarantine refuses
    // every entry.
    const Status jobFolder = validateQuarantineStoragePath(os, roots.quarantine, read->jobDir);
    std::optional<RestoreFolders> folders(std::in_place, os);
    std::size_t notMoved = 0;
    const auto [listedFiles, listedBytes] = listedTotals(read->manifest.entries);
    progress.setTotals(listedFiles, listedBytes);
    progress.addTargets(static_cast<std::int64_t>(read->manifest.entries.size()));
    progress.setPhase(OperationPhase::Restoring);
    // The texts change only where the target or the folder does.
    std::string shownTarget;
    std::string shownFolder;
    for (const QuarantineEntry& entry : read->manifest.entries) {
        std::string target = entryTargetName(entry);
        std::string folder = winpath::dir(entry.originalPath);
        if (target != shownTarget) {
            progress.beginTarget(target, folder);
        } else if (folder != shownFolder) {
            progress.setPath(folder);
        }
        shownTarget = std::move(target);
        shownFolder = std::move(folder);
        ActionResult action;
        action.name = winpath::base(entry.originalPath);
        action.status = ActionStatus::Restored;
        if (neverMoved(os, entry)) {
            action.ok = true;
            action.skipped = true;
            action.status = ActionStatus::Completed;
            action.message = "Karantinaya taşınmamıştı; özgün konumdaki dosyaya dokunulmadı.";
            ++notMoved;
            progress.fileSkipped();
        } else if (const auto restored = jobFolder ? restoreEntry(os, roots, *folders, read->jobDir, entry)
                                                   : Result<Restored>(jobFolder.error());
                   restored) {
            action.ok = true;
            action.deletedFiles = entry.files;
            action.message = *restored == Restored::Now ? "Geri alındı."
                                                        : "Önceki, yarıda kalan geri almada özgün konumuna dönmüştü.";
            progress.filesDone(entry.files, entry.bytes);
        } else {
            action.status = ActionStatus::Failed;
            action.failed = 1;
            action.message = restored.error().text();
            result.failed = addCapped(result.failed, 1);
            remaining.push_back(entry);
            progress.fileSkipped();
        }
        progress.targetDone();
        recordAction(result, std::move(action));
    }
    // Windows removes a folder that is still open only once its last handle
    // closes: the held folders go before the job is removed.
    folders.reset();
    progress.setPhase(OperationPhase::Recording);
    const auto noteHistory = [&](const HistoryDatabase::RollbackChange& change) {
        if (auto resolved = resolveRollbackReference(os, history, id, change); !resolved) {
            result.warnings.push_back("Geçmiş kaydı güncellenemedi: " + resolved.error().text());
        }
    };
    if (!remaining.empty()) {
        // The clean was not undone: while the job holds files the history
        // row keeps naming it.
        result.ok = false;
        result.partial = true;
        result.warnings.push_back("Bazı karantina kayıtları geri alınamadı.");
        const bool someCameBack = remaining.size() + notMoved < read->manifest.entries.size();
        if (!jobHoldsFiles(os, read->jobDir)) {
            // Only missing copies are left: listed, the job would show files
            // that are not there, and no restore or purge could do anything.
            if (auto removed = removeValidatedQuarantineJob(os, read->jobDir, {}, &hold); !removed) {
                result.warnings.push_back("Karantina kaydı silinemedi: " + removed.error().text());
            } else {
                result.warnings.push_back("Karantina kaydında geri alınabilecek kopya kalmadı; kayıt silindi.");
                // The row stops naming the gone job. The copies left were
                // lost (an interrupted purge leaves this): partly restored
                // if files came back, now or before, else gone for good.
                noteHistory({.state = someCameBack ? RollbackState::PartlyRestored : RollbackState::Purged,
                             .jobGone = true,
                             .keepsPartialRestore = true,
                             .freedBytes = removed->bytes});
            }
            return result;
        }
        const bool currentForm = read->manifest.version == kQuarantineManifestVersion ||
                                 read->manifest.version == kQuarantineManifestPartsVersion;
        if (someCameBack && currentForm &&
            winpath::samePath(read->jobDir, quarantineDir(os, read->manifest.id))) {
            // The manifest keeps only what is still in the job, so that a
            // later restore does not report the files just put back as missing.
            QuarantineManifest rest = read->manifest;
            rest.entries = std::move(remaining);
            if (auto written = writeQuarantineManifest(os, rest); !written) {
                result.warnings.push_back("Karantina kaydı güncellenemedi: " + written.error().text());
            }
        }
        if (someCameBack) noteHistory({.state = RollbackState::PartlyRestored});
        return result;
    }
    // A job whose folder cannot be removed still exists: its row keeps
    // naming it and is not changed (the restore is reported as failed).
    if (auto removed = removeValidatedQuarantineJob(os, read->jobDir, {}, &hold); !removed) {
        return removed.error();
    }
    noteHistory({.state = RollbackState::Restored, .jobGone = true});
    return result;
}

Result<CleanResult> purgeQuarantineJob(const os::Os& os, HistoryDatabase* history, std::string_view id,
                                       const ProgressSink& progress) {
    progress.addTargets(1);
    std::unique_ptr<os::HeldFile> hold;
    auto read = readHeldManifest(os, id, QuarantineWork::Purge, hold);
    if (read) {
        const auto [listedFiles, listedBytes] = listedTotals(read->manifest.entries);
        progress.setTotals(listedFiles, listedBytes);
        progress.beginTarget(jobTargetNames(read->manifest.entries), read->jobDir);
        progress.setPhase(OperationPhase::Deleting);
        // The files and bytes the purge deleted, not the manifest's: that
        // may list files never moved in or restored since, and the volume's
        // change is also every other program's.
        const auto removed = removeValidatedQuarantineJob(os, read->jobDir, progress, &hold);
        if (!removed) return removed.error();
        const std::int64_t files = removed->files;
        const std::int64_t freed = removed->bytes;
        progress.targetDone();
        progress.setPhase(OperationPhase::Recording);
        CleanResult result = purgeResult(trimSpace(id), "Karantinayı kalıcı sil",
                                         countSentence(files, " karantina dosyası kalıcı olarak silindi."), files, freed);
        if (auto resolved = resolveRollbackReference(
                os, history, id, {.state = RollbackState::Purged, .jobGone = true, .freedBytes = freed});
            !resolved) {
            result.warnings.push_back("Geçmiş kaydı güncellenemedi: " + resolved.error().text());
        }
        return result;
    }
    // A hold refused, or a record that does not read: the error says which.
    if (!hold) return read.error();
    const std::string folder = findQuarantineDir(os, id);
    if (folder.empty() || hasQuarantineManifestFile(os, folder)) return read.error();
    // Without a manifest file no restore can start on the job; the orphan's
    // purge removes the folder whole, which a held file would stop.
    hold.reset();
    return purgeOrphanJobFolder(os, history, id, folder, progress);
}

}  // namespace tidora
