#include "quarantine/quarantine_orphans.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "common/count_sentence.h"
#include "common/counters.h"
#include "common/text.h"
#include "common/windows_path.h"
#include "files/file_walk.h"
#include "quarantine/quarantine_inventory.h"
#include "quarantine/quarantine_manifest.h"
#include "records/clean_result.h"

namespace tidora {
namespace {

constexpr const char* kOrphanActionName = "Yetim karantinayı kalıcı sil";

// Whether something last changed at modified is past the time an instance
// writing it could still be at work. A time far in the future is as settled
// as one far in the past: a clock set back, not a write under way.
bool settled(const os::Clock& clock, os::TimePoint modified) {
    const auto age = clock.now() - modified;
    return age > kJobBeingWrittenFor || age < -kJobBeingWrittenFor;
}

// The job folder as root\<id> with its storage base, or why it is not one.
struct JobPlace {
    std::string base;
    std::string root;
    std::string name;
};
Result<JobPlace> jobPlace(const os::Os& os, std::string_view jobDir) {
    const StorageRootAndBase storage = quarantineStorageRootAndBase(os, jobDir);
    const std::string name = winpath::base(jobDir);
    if (storage.root.empty() || !validQuarantineId(name) || !winpath::samePath(winpath::dir(jobDir), storage.root)) {
        return fail("karantina depolama yolu güvenli değil");
    }
    return JobPlace{storage.base, storage.root, name};
}

// The record files directly in a job folder as they stand now: a clean
// writing the record changes this between two looks.
using RecordState = std::vector<std::tuple<std::string, std::int64_t, os::TimePoint>>;
RecordState recordState(const os::Os& os, std::string_view jobDir) {
    RecordState state;
    if (const auto entries = os::listDirectory(os, jobDir)) {
        for (const os::DirectoryEntry& entry : *entries) {
            if (isQuarantineManifestFileName(entry.name)) {
                state.emplace_back(entry.name, entry.info.size, entry.info.modified);
            }
        }
    }
    std::sort(state.begin(), state.end());
    return state;
}

void addPurgeToHistory(const os::Os& os, HistoryDatabase* history, std::string_view id, std::int64_t freed,
                       CleanResult& result) {
    if (auto resolved = resolveRollbackReference(
            os, history, id, {.state = RollbackState::Purged, .jobGone = true, .freedBytes = freed});
        !resolved) {
        result.warnings.push_back("Geçmiş kaydı güncellenemedi: " + resolved.error().text());
    }
}

}  // namespace

Result<JobFolderRemoval> removeJobFolder(const os::Os& os, std::string_view jobDir, const ProgressSink& progress) {
    const auto place = jobPlace(os, jobDir);
    if (!place) return place.error();
    auto parent = openFolderChain(os, place->base, place->root, MissingFolders::Refuse);
    if (!parent) return parent.error();
    JobFolderRemoval removal;
    const auto remember = [&](const Status& status) {
        if (!status && !removal.firstError) removal.firstError = status.error();
    };
    {
        auto job = (*parent)->openChild(place->name);
        if (!job) return job.error();
        WalkOptions options;
        options.order = WalkOrder::AsListed;
        options.links = WalkLinks::Visit;  // handed over as entries, which deleteFile refuses
        options.onFile = [&](const WalkEntry& entry) {
            const bool record = isQuarantineManifestFileName(entry.name);
            const Status deleted = entry.parent.deleteFile(entry.name);
            remember(deleted);
            if (!deleted) {
                ++(record ? removal.recordFilesLeft : removal.storedFilesLeft);
                if (!record) progress.fileSkipped();
            } else if (record) {
                removal.recordFiles = addCapped(removal.recordFiles, 1);
            } else {
                removal.storedFiles = addCapped(removal.storedFiles, 1);
                removal.storedBytes = addCapped(removal.storedBytes, entry.info.size);
                progress.fileDone(entry.info.size);
            }
            return WalkStep::Continue;
        };
        options.onFolderDone = [&](const WalkFolderDone& folder) {
            remember(folder.parent.removeEmptyDirectory(folder.name));
        };
        options.onFailure = [&](const WalkFailure& failure) {
            if (failure.stage == WalkFailure::Stage::List) {
                remember(std::unexpected(failure.error));
            } else {
                // A folder that cannot be opened may still be empty; if not,
                // its removal says why it stays.
                remember(failure.parent->removeEmptyDirectory(failure.name));
            }
            return WalkStep::Continue;
        };
        (void)walkFolder(**job, winpath::clean(jobDir), options);
    }  // the job's own handle closes before its folder is removed
    const Status removed = (*parent)->removeEmptyDirectory(place->name);
    remember(removed);
    removal.folderGone = removed.has_value();
    return removal;
}

Result<CleanResult> purgeOrphanJobFolder(const os::Os& os, HistoryDatabase* history, std::string_view rawId,
                                         std::string_view jobDir, const ProgressSink& progress) {
    const std::string id = trimSpace(rawId);
    if (auto tree = validateQuarantineTreeNoReparse(os, jobDir); !tree) return tree.error();
    const auto orphan = inspectOrphanedQuarantineJob(os, id, jobDir);
    if (!orphan) return fail("yetim karantina kaydında silinecek dosya yok");
    progress.setTotals(orphan->totalFiles, orphan->totalBytes);
    progress.beginTarget("Yetim Karantina Kaydı", jobDir);
    progress.setPhase(OperationPhase::Deleting);
    const auto removal = removeJobFolder(os, jobDir, progress);
    if (!removal) return failWrapped("karantina klasörü silinemedi", removal.error());
    progress.targetDone();
    progress.setPhase(OperationPhase::Recording);

    const Error cause = removal->firstError.value_or(Error("klasör boş değil"));
    std::string left;
    if (removal->storedFilesLeft > 0) {
        left = countSentence(removal->storedFilesLeft, " yetim karantina dosyası silinemedi") + ": " + cause.text();
    } else if (!removal->folderGone) {
        left = "yetim karantina klasörü kaldırılamadı: " + cause.text();
    }
    if (left.empty()) {
        CleanResult result;
        result.ok = true;
        result.deletedFiles = removal->storedFiles;
        result.freedBytes = removal->storedBytes;
        result.rollbackId = id;
        ActionResult action;
        action.name = kOrphanActionName;
        action.ok = true;
        action.status = ActionStatus::Completed;
        action.message = countSentence(removal->storedFiles, " yetim karantina dosyası kalıcı olarak silindi.");
        action.deletedFiles = removal->storedFiles;
        action.freedBytes = removal->storedBytes;
        result.actions = {action};
        addPurgeToHistory(os, history, id, removal->storedBytes, result);
        return result;
    }
    // Nothing of the user's went: the job stands as it was listed.
    if (removal->storedFiles == 0 && removal->storedFilesLeft > 0) return fail(left);
    CleanResult result;
    result.deletedFiles = removal->storedFiles;
    result.freedBytes = removal->storedBytes;
    result.failed = removal->storedFilesLeft;
    result.rollbackId = id;
    ActionResult action;
    action.name = kOrphanActionName;
    action.ok = false;
    action.status = ActionStatus::Failed;
    action.message = countSentence(removal->storedFiles, " yetim karantina dosyası kalıcı olarak silindi; ") + left;
    action.deletedFiles = removal->storedFiles;
    action.freedBytes = removal->storedBytes;
    action.failed = removal->storedFilesLeft;
    recordAction(result, std::move(action));
    // A folder that stays still holds what its history row names; the row
    // changes when the job is gone.
    return result;
}

Result<CleanResult> purgeUnreadableQuarantineJob(const os::Os& os, HistoryDatabase* history, std::string_view rawId,
                                                 const ProgressSink& progress) {
    progress.addTargets(1);
    if (!validQuarantineId(rawId)) return fail("geçersiz geri alma kimliği");
    const std::string id = trimSpace(rawId);
    const std::string jobDir = findQuarantineDir(os, id);
    if (jobDir.empty()) return fail("karantina kaydı bulunamadı");
    const RecordState before = recordState(os, jobDir);
    if (readQuarantineManifest(os, id)) {
        return fail("bu karantina kaydı okunabiliyor; geri alınabilir ya da olağan yoldan kalıcı silinebilir");
    }
    // A record read while a clean replaced it can look damaged for a moment.
    if (recordState(os, jobDir) != before) {
        return fail("karantina kaydı şu anda değişiyor; biraz sonra yeniden deneyin");
    }
    return purgeOrphanJobFolder(os, history, id, jobDir, progress);
}

namespace {

// A part file's generation and number ("manifest-<generation>-<k>.protected").
std::optional<std::pair<std::string, std::int64_t>> partNameParts(std::string_view name) {
    constexpr std::string_view prefix = "manifest-";
    constexpr std::string_view suffix = ".protected";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = middle.rfind('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return std::nullopt;
    std::int64_t k = 0;
    for (const char c : middle.substr(dash + 1)) {
        if (c < '0' || c > '9' || k > 1'000'000) return std::nullopt;
        k = k * 10 + (c - '0');
    }
    return std::pair{std::string(middle.substr(0, dash)), k};
}

// The parts the job's manifest names: its generation and how many parts it
// has (none for a manifest of one file). nullopt when the whole manifest
// does not read: its parts are then left as they are.
struct NamedParts {
    std::string generation;
    std::int64_t parts = 0;
};
std::optional<NamedParts> namedParts(const os::Os& os, std::string_view id, std::string_view jobDir) {
    const auto read = readQuarantineManifest(os, id);
    if (!read || !winpath::samePath(read->jobDir, jobDir)) return std::nullopt;
    if (read->manifest.version != kQuarantineManifestPartsVersion) return NamedParts{};
    // The manifest read whole, so its first file is a valid part header.
    const auto blob = os.readFile(winpath::join({jobDir, "manifest.protected"}), kMaxQuarantineManifestBytes);
    if (!blob) return std::nullopt;
    const auto text = unprotectStateData(os, *blob);
    QuarantineManifestPart part;
    if (!text || !decodeStrictJson(*text, part) || !part.generation || !part.parts) return std::nullopt;
    return NamedParts{*part.generation, *part.parts};
}

void tidyJob(const os::Os& os, std::string_view id, std::string_view jobDir, std::string_view base,
             QuarantineTidy& tidy) {
    if (!validateQuarantineTreeNoReparse(os, jobDir)) return;
    // Taken before anything goes: a removal below makes the folder new again.
    const auto folderInfo = os.lstat(jobDir);
    if (!folderInfo) return;
    auto entries = os::listDirectory(os, jobDir);
    if (!entries) return;
    auto folder = openFolderChain(os, base, jobDir, MissingFolders::Refuse);
    if (!folder) return;
    const auto remove = [&](const os::DirectoryEntry& entry, std::int64_t& counter) {
        if ((*folder)->deleteFile(entry.name)) {
            ++counter;
        } else {
            ++tidy.failures;
        }
    };
    bool hasManifest = false;
    // A write under way keeps making files: while any temporary manifest is
    // fresh, no part of another generation is taken for a leftover.
    bool writing = false;
    std::vector<const os::DirectoryEntry*> parts;
    // The newest part of each generation: a write makes its parts one after
    // another, so one fresh part keeps the whole generation.
    std::map<std::string, os::TimePoint> newestPart;
    for (const os::DirectoryEntry& entry : *entries) {
        if (entry.info.isDirectory() || entry.info.hasReparseAttribute()) continue;
        if (entry.name == "manifest.protected" || entry.name == "manifest.json") hasManifest = true;
        if (entry.name.starts_with("manifest-") && entry.name.ends_with(".tmp")) {
            if (settled(os, entry.info.modified)) {
                remove(entry, tidy.temporaryFiles);
            } else {
                writing = true;
            }
        } else if (const auto named = partNameParts(entry.name)) {
            parts.push_back(&entry);
            auto [at, fresh] = newestPart.try_emplace(named->first, entry.info.modified);
            if (!fresh) at->second = std::max(at->second, entry.info.modified);
        }
    }
    if (!parts.empty() && hasManifest) {
        if (const auto named = namedParts(os, id, jobDir)) {
            for (const os::DirectoryEntry* part : parts) {
                const auto [generation, k] = *partNameParts(part->name);
                const bool current = !named->generation.empty() && generation == named->generation;
                // A part the manifest names stays; a number past its parts
                // is no write's (each write takes a new generation).
                if (current && k >= 2 && k <= named->parts) continue;
                const bool leftover = current ? settled(os, part->info.modified)
                                              : !writing && settled(os, newestPart.at(generation));
                if (leftover) remove(*part, tidy.leftoverParts);
            }
        }
    }
    if (hasManifest) return;
    // Without a manifest, a job is tidied away only when nothing in it is
    // the user's and nothing in it changed lately.
    bool userFile = false;
    bool recent = writing || !settled(os, folderInfo->modified);
    auto open = os.openDirectory(std::string(jobDir));
    if (!open) return;
    WalkOptions options;
    options.order = WalkOrder::AsListed;
    options.links = WalkLinks::Visit;
    options.onFile = [&](const WalkEntry& entry) {
        if (!isQuarantineManifestFileName(entry.name)) userFile = true;
        if (!settled(os, entry.info.modified)) recent = true;
        return userFile ? WalkStep::Stop : WalkStep::Continue;
    };
    options.onFolder = [&](const WalkEntry& entry) {
        if (!settled(os, entry.info.modified)) recent = true;
        return WalkInto::Enter;
    };
    options.onFailure = [&](const WalkFailure&) {
        userFile = true;  // what cannot be seen may be the user's
        return WalkStep::Stop;
    };
    (void)walkFolder(**open, std::string(jobDir), options);
    open->reset();
    folder->reset();
    if (userFile || recent) return;
    const auto removal = removeJobFolder(os, jobDir);
    if (removal && removal->folderGone) {
        ++tidy.emptyJobs;
    } else {
        ++tidy.failures;
    }
}

}  // namespace

QuarantineTidy tidyQuarantineLeftovers(const os::Os& os) {
    QuarantineTidy tidy;
    const QuarantineRoots roots = quarantineRoots(os);
    const std::pair<std::string, std::string> places[] = {{roots.root, roots.rootBase},
                                                          {roots.legacyRoot, roots.legacyRootBase}};
    std::set<std::string> seen;
    for (const auto& [root, base] : places) {
        if (root.empty() || !seen.insert(root).second) continue;
        const auto entries = os::listDirectory(os, root);
        if (!entries) continue;
        for (const os::DirectoryEntry& entry : *entries) {
            if (!entry.info.isDirectory() || entry.info.hasReparseAttribute() || !validQuarantineId(entry.name)) continue;
            // A job under both roots is the local one's (as the listing takes it).
            const std::string jobDir = winpath::join({root, entry.name});
            if (!winpath::samePath(findQuarantineDir(os, entry.name), jobDir)) continue;
            tidyJob(os, entry.name, jobDir, base, tidy);
        }
    }
    return tidy;
}

}  // namespace tidora
