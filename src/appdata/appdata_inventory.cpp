/*
 * Builds a report of the folders in a user's AppData roots, deciding for each entry whether it
 * belongs to installed or running software, is protected, is unknown, or may be offered for
 * reversible quarantine. A run first collects installed-software evidence and running process
 * names, then inventories the known caches, then walks the Local, Roaming and LocalLow roots. Each
 * root is listed and sorted, its entries are classified on a worker pool, and the results are
 * merged in listing order. One deadline, one seen set and one cancellation token are shared by the
 * roots. Selections are withdrawn at the end if the evidence behind them was incomplete.
 */
#include "appdata/appdata_inventory.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include "appdata/known_caches.h"
#include "catalog/keep_list.h"
#include "common/software_identity.h"
#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/text.h"
#include "common/unicode_classes.h"
#include "common/windows_path.h"
#include "files/walk_pool.h"
#include "os/reparse_point.h"
#include "records/ids.h"

namespace tidora {
namespace {

// The failure that discards a whole run. A cancellation noticed while a root is being walked
// becomes kAppDataCancelledWarning in that root's result instead.
constexpr std::string_view kCancelledError = "AppData analizi kullanıcı tarafından iptal edildi";

std::string quarantineLimitWarning() {
    return "Klasör " + std::to_string(kAppDataQuarantineFileLimit) +
           " dosyalık geri alınabilir karantina sınırını aşıyor; seçim kapatıldı.";
}

std::string joinMarkers(const std::vector<std::string>& markers) {
    std::string joined;
    for (const std::string& marker : uniqueNonEmptyStrings(markers)) {
        if (!joined.empty()) joined += ", ";
        joined += marker;
    }
    return joined;
}

// The item starts with scanComplete set to true, so an exit that skips the scan has to clear it
// itself. Classification, confidence and selection are left for the caller to decide.
AppDataInventoryItem newItem(const os::Os& os, std::string_view path, std::string_view name, std::string_view scope) {
    AppDataInventoryItem item;
    item.id = newId(os, os, "appdata-item");
    item.name = name;
    item.path = winpath::clean(path);
    item.scope = scope;
    item.matchedSoftware = List<std::string>::empty();
    item.reasons = List<std::string>::empty();
    item.warnings = List<std::string>::empty();
    item.scanComplete = true;
    return item;
}

// Replaces the classification and confidence but appends the reason. It leaves selectable and
// recommendedAction alone, so an item that is settled through this helper alone never becomes
// selectable.
void classify(AppDataInventoryItem& item, AppDataClassification classification, std::int64_t confidence,
              std::string_view reason) {
    item.classification = classification;
    item.confidence = confidence;
    item.reasons.push_back(std::string(reason));
}

}  // namespace

// The index is keyed by normalized identity, so each product name is normalized before the lookup.
// Two names of one product can lead to the same record, hence the deduplication at the end.
std::vector<InstalledSoftwareEvidence> matchKnownProductInstalledEvidence(const InstalledEvidenceIndex& index,
                                                                          const KnownAppDataProduct& product) {
    std::vector<InstalledSoftwareEvidence> found;
    for (const std::string_view name : product.identityNames) {
        const auto entry = index.find(normalizeSoftwareIdentity(name));
        if (entry != index.end()) found.insert(found.end(), entry->second.begin(), entry->second.end());
    }
    return deduplicateInstalledEvidence(found);
}

// One matching process name is enough. The running set is looked up by normalized identity, so raw
// process names would miss.
bool knownAppDataProductRunning(const KnownAppDataProduct& product, const RunningApplicationSet& running) {
    return std::any_of(product.processNames.begin(), product.processNames.end(),
                       [&](std::string_view name) { return running.contains(normalizeSoftwareIdentity(name)); });
}

// The caller must already have ruled out installed evidence and a running process, because the
// reason text claims both and nothing here checks them. The class, reasons and recommended action
// are set in every case; only a complete scan of a real folder with a file count from 1 up to the
// limit also makes the item selectable.
void classifyKnownRemovedAppData(AppDataInventoryItem& item, bool isFolder, const AppDataFolderScan& scan,
                                 const KnownAppDataProduct& product) {
    item.classification = AppDataClassification::RemovedAppData;
    item.confidence = 85;
    item.reasons.push_back(std::string(product.displayName) +
                           " için kurulum kaydı veya çalışan işlem bulunamadı; bilinen AppData klasörü kaldırılmış "
                           "uygulama verisi olarak eşleşti.");
    item.reasons.push_back("Klasör yerel proje veya kullanıcı ayarı içerebilir; yalnızca geri alınabilir karantinaya "
                           "taşınabilir.");
    // Markers of user data only add a warning here, since the move can be undone. For a folder of
    // no known product the same markers end the classification as Unknown.
    if (!scan.markers.empty()) item.warnings.push_back("Yerel kullanıcı verisi işaretleri bulundu: " + joinMarkers(scan.markers));
    item.recommendedAction = AppDataAction::QuarantineLeftover;
    // An incomplete scan is handled first because its file count is partial and cannot be compared
    // with the quarantine limit.
    if (!scan.complete) {
        item.warnings.push_back("Kaldırılmış uygulama verisi taraması tamamlanmadığı için seçim kapatıldı.");
    } else if (isFolder && item.fileCount > 0) {
        // The limit is inclusive: a folder with exactly kAppDataQuarantineFileLimit files can be
        // selected, one with a single file more cannot.
        if (item.fileCount <= kAppDataQuarantineFileLimit) {
            item.selectable = true;
        } else {
            item.warnings.push_back(quarantineLimitWarning());
        }
    } else {
        item.warnings.push_back("Boş veya normal klasör olmayan uygulama verisi karantinaya alınamaz.");
    }
}

// Runs a chain of checks in which the first match decides, so their order is the policy:
// unreadable, link and protected names before the costly scan, then installed, running, known
// removed product, user data markers, package folder, old and large, and finally Unknown. Signs of
// ownership come before any branch that can make the item selectable, so moving a later check up
// could offer data that is still in use.
InventoryItemResult inventoryAppDataPath(const os::Os& os, const CancellationToken& token,
                                         std::string_view path, std::string_view name,
                                         std::string_view scope, const InstalledEvidenceIndex& index,
                                         const RunningApplicationSet& running, os::TimePoint deadline,
                                         const ProgressSink& progress) {
    AppDataInventoryItem item = newItem(os, path, name, scope);
    const auto done = [&] {
        // The warnings are copied before the item is moved into the result; the other way round
        // they would be read from a moved-from object. For the same reason this may run only once,
        // as the last step of an exit.
        std::vector<std::string> warnings = item.warnings.items();
        return InventoryItemResult{std::move(item), std::move(warnings)};
    };
    // lstat describes the entry itself and not what a link points to, which the reparse point
    // check below depends on.
    const auto info = os.lstat(item.path);
    if (!info) {
        classify(item, AppDataClassification::Protected, 100, "Yol güvenli biçimde incelenemediği için işlem dışıdır.");
        item.scanComplete = false;
        item.warnings.push_back(info.error().text());
        return done();
    }
    // Returning before the scan keeps the walk from entering whatever lies behind the link.
    if (isReparsePoint(os, item.path, &*info)) {
        classify(item, AppDataClassification::Protected, 100, "Sembol bağlantısı, junction veya başka bir reparse point olduğu için taranmadı.");
        item.scanComplete = false;
        return done();
    }
    if (protectedAppDataInventoryPath(scope, name)) {
        classify(item, AppDataClassification::Protected, 100,
                 "Windows, ortak uygulama altyapısı veya bu temizleyicinin kendi veri kapsayıcısıdır; boyut taraması "
                 "bilinçli olarak atlandı.");
        item.scanComplete = false;
        return done();
    }
    const AppDataFolderScan scan = scanAppDataFolder(os, os, token, item.path, deadline, progress);
    item.sizeBytes = scan.totalBytes;
    item.fileCount = scan.fileCount;
    // A scan cut short still fills in size and file count, so those are lower bounds whenever
    // scanComplete is false.
    item.scanComplete = scan.complete;
    for (const std::string& warning : scan.warnings) item.warnings.push_back(warning);
    // A default time point means the scan found no modification time; the date and age then keep
    // their initial values instead of showing an age counted from the epoch.
    if (scan.latestModified != os::TimePoint{}) {
        item.lastModified = os::localTimestamp(os, scan.latestModified);
        item.ageDays = appDataAgeDays(os.now(), scan.latestModified);
    }

    // Failing to resolve the platform paths does not end the classification; the product lookup
    // then gets no paths and has to manage with that.
    const auto platform = resolvePlatformPaths(os, os);
    const std::optional<KnownAppDataProduct> product = knownAppDataProductAt(
        platform ? std::optional<PlatformPaths>(*platform) : std::nullopt, item.path, name, scope);
    std::vector<InstalledSoftwareEvidence> evidence = matchInstalledEvidence(name, scope, index);
    // A known product may be installed under names that differ from its folder name, so its
    // identity names are looked up as well. A record found both ways is listed once, because the
    // names are made unique below.
    if (product) {
        const auto more = matchKnownProductInstalledEvidence(index, *product);
        evidence.insert(evidence.end(), more.begin(), more.end());
    }
    std::vector<std::string> names;
    for (const auto& record : evidence) names.push_back(record.name);
    item.matchedSoftware = List<std::string>(uniqueNonEmptyStrings(names));
    // Installed is tested before running, so a program that is both is reported as Installed with
    // confidence 95, not as Active with 90.
    if (!item.matchedSoftware.isEmpty()) {
        classify(item, AppDataClassification::Installed, 95, "Kurulu yazılım veya MSIX/AppX paket envanteriyle doğrudan ad eşleşmesi bulundu.");
        return done();
    }
    const std::string identity = normalizeSoftwareIdentity(name);
    // A folder name can normalize to an empty identity; the check keeps such a name from matching
    // anything in the running set.
    if ((product && knownAppDataProductRunning(*product, running)) ||
        (!identity.empty() && running.contains(identity))) {
        classify(item, AppDataClassification::Active, 90, "Aynı kimlikte çalışan bir işlem görüldü.");
        return done();
    }
    // This has to come before the marker check: a known removed product stays eligible for
    // quarantine despite its markers, while any other folder stops there.
    if (product) {
        classifyKnownRemovedAppData(item, info->isDirectory(), scan, *product);
        return done();
    }
    if (!scan.markers.empty()) {
        classify(item, AppDataClassification::Unknown, 10,
                 "Profil, oturum, veritabanı, kayıt veya benzeri kullanıcı verisi işaretleri bulundu; artık "
                 "karantinası kapatıldı.");
        item.warnings.push_back("Korunan veri işaretleri: " + joinMarkers(scan.markers));
        return done();
    }
    // A package folder that matched nothing above ends here, before the age and size test, and so
    // never becomes a leftover candidate however old and large it is.
    if (equalFold(scope, kPackagesScope)) {
        classify(item, AppDataClassification::Protected, 100, "MSIX/AppX paket verisi genel AppData artığı olarak işlenmez.");
        item.warnings.push_back(
            "Paket klasörü LocalState veya LocalCache altında kalıcı kullanıcı verisi içerebilir; seçim kapatıldı.");
        return done();
    }
    // All three conditions are needed and both thresholds are inclusive: at exactly
    // kAppDataReviewDays and kAppDataReviewBytes the folder is a candidate, one day or one byte
    // less makes it Unknown. An incomplete scan is excluded because a file it did not reach could
    // be newer, making the age wrong.
    if (scan.complete && item.ageDays >= kAppDataReviewDays && item.sizeBytes >= kAppDataReviewBytes) {
        item.classification = AppDataClassification::Review;
        item.confidence = 55;
        item.reasons.push_back("En az " + std::to_string(kAppDataReviewDays) + " gündür etkinlik görünmüyor.");
        item.reasons.push_back("Kurulu yazılım, paket veya çalışan işlem için doğrudan eşleşme bulunamadı.");
        item.reasons.push_back("Bu yalnızca inceleme adayıdır; otomatik silme kanıtı değildir.");
        item.recommendedAction = AppDataAction::QuarantineLeftover;
        // The item stays classified as Review even if it cannot be selected. With no files, or if
        // the path is not a folder, the last branch applies; with too many files, the middle one.
        if (info->isDirectory() && item.fileCount >= 1 && item.fileCount <= kAppDataQuarantineFileLimit) {
            item.selectable = true;
        } else if (item.fileCount > kAppDataQuarantineFileLimit) {
            item.warnings.push_back(quarantineLimitWarning());
        } else {
            item.warnings.push_back("Boş veya normal klasör olmayan artık adayı karantinaya alınamaz.");
        }
        return done();
    }
    classify(item, AppDataClassification::Unknown, 25, "Güvenilir sahiplik kanıtı bulunamadı; klasör artık olarak kabul edilmedi.");
    return done();
}

namespace {

// One entry of a listed folder, waiting for its classification.
struct PendingEntry {
    std::string path;
    std::string name;
    bool isDirectory = false;
    // PackagesFolder gets no task of its own and is expanded during the merge. PackagesItem is
    // classified like an Entry, but its warnings are passed on even if its scan finished.
    enum class Kind { Entry, PackagesItem, PackagesFolder } kind = Kind::Entry;
    bool cancelled = false;  // the token was cancelled before its turn
    InventoryItemResult classified;
};

// The folder's entries in name order, each with its path, but for those the
// seen set already holds; the others are added to it.
Result<std::vector<PendingEntry>> unseenEntries(const os::Os& os, std::string_view folder, InventorySeenSet& seen) {
    auto entries = os::listDirectory(os, folder);
    if (!entries) return entries.error();
    // Sorting by name makes the report's order independent of the order in which the file system
    // returns entries.
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<PendingEntry> pending;
    for (os::DirectoryEntry& entry : *entries) {
        std::string path = winpath::join({folder, entry.name});
        // The key is the cleaned path in lower case, so two spellings that differ only in case
        // count as one folder. A second insert of the same key reports false and the entry is
        // skipped.
        if (!seen.insert(lowerCaseText(winpath::clean(path))).second) continue;
        // The path was joined from the entry's name above, so the name can be moved from only at
        // this point.
        pending.push_back({.path = std::move(path), .name = std::move(entry.name), .isDirectory = entry.info.isDirectory()});
    }
    return pending;
}

// Classifies the entries on the pool (one after the other without one); each
// result lands in its own entry, so the merge sees them in listing order.
void classifyPending(const os::Os& os, const CancellationToken& token, std::vector<PendingEntry>& pending,
                     std::string_view scope, const InstalledEvidenceIndex& index, const RunningApplicationSet& running,
                     os::TimePoint deadline, WalkPool* pool, const ProgressSink& progress) {
    // The tasks hold references to the elements of pending and to this method's arguments. The
    // vector must not grow or shrink until the last task has finished, and the method relies on
    // runAll returning no earlier than that.
    std::vector<std::function<void()>> tasks;
    for (PendingEntry& entry : pending) {
        if (entry.kind == PendingEntry::Kind::PackagesFolder) continue;
        tasks.emplace_back([&, &entry = entry] {
            // The token is read when the task starts, not when it is queued, so after a
            // cancellation the waiting tasks only mark their entries and end quickly.
            if (token.cancelled()) {
                entry.cancelled = true;
                return;
            }
            progress.beginTarget(entry.name, entry.path);
            entry.classified = inventoryAppDataPath(os, token, entry.path, entry.name, scope, index,
                                                    running, deadline, progress);
            progress.targetDone();
        });
    }
    // The total is announced before the first task runs. It leaves out a PackagesFolder entry,
    // whose subfolders are announced by their own batch, and a cancelled task never reports itself
    // done, so the count can stay below the total.
    progress.addTargets(static_cast<std::int64_t>(tasks.size()));
    if (pool) {
        pool->runAll(tasks);
    } else {
        for (const auto& task : tasks) task();
    }
}

// Adds the classified entries to the result in listing order, exactly as a
// walk of one entry after the other would have: a folder scan's warnings
// only when it did not finish (a Packages item's always), and from the
// first entry that was not reached, the cancellation warning and nothing more.
// Gives false once cancelled.
bool mergePending(std::vector<PendingEntry>& pending, InventoryItemsResult& result,
                  const std::function<InventoryItemsResult()>& packagesFolder) {
    for (PendingEntry& entry : pending) {
        if (entry.kind == PendingEntry::Kind::PackagesFolder) {
            // The callback runs in place, so for entries A, Packages, Z the package items land
            // between A and Z. A cancellation inside it adds its warning but does not end this
            // loop; if Z was already classified, it is still merged.
            InventoryItemsResult packages = packagesFolder();
            std::move(packages.items.begin(), packages.items.end(), std::back_inserter(result.items));
            result.warnings.insert(result.warnings.end(), packages.warnings.begin(), packages.warnings.end());
            continue;
        }
        // Tasks run in parallel, so a later entry may be finished although this one was not
        // reached. With A done, B cancelled and C done, the result holds A and the warning, and C
        // is dropped.
        if (entry.cancelled) {
            result.warnings.emplace_back(kAppDataCancelledWarning);
            return false;
        }
        InventoryItemResult& classified = entry.classified;
        // Warnings of a finished scan remain on the item alone; repeating them for the whole
        // report would bury the folders that could not be read fully.
        if (entry.kind == PendingEntry::Kind::PackagesItem || !classified.item.scanComplete) {
            result.warnings.insert(result.warnings.end(), classified.warnings.begin(), classified.warnings.end());
        }
        result.items.push_back(std::move(classified.item));
    }
    return true;
}

}  // namespace

InventoryItemsResult inventoryPackageFolders(const os::Os& os, const CancellationToken& token,
                                             std::string_view packages,
                                             const InstalledEvidenceIndex& index,
                                             const RunningApplicationSet& running, InventorySeenSet& seen,
                                             os::TimePoint deadline, WalkPool* pool,
                                             const ProgressSink& progress) {
    InventoryItemsResult result;
    auto pending = unseenEntries(os, packages, seen);
    // An unreadable container does not fail the inventory. It is shown as one protected item with
    // an incomplete scan, so the gap is visible in the list as well as in the warnings.
    if (!pending) {
        AppDataInventoryItem item;
        item.name = "Packages";
        item.path = winpath::clean(packages);
        item.scope = "Local";
        item.classification = AppDataClassification::Protected;
        item.confidence = 100;
        item.reasons = {"Windows paket uygulaması veri kapsayıcısıdır."};
        item.warnings = {pending.error().text()};
        item.scanComplete = false;
        result.items.push_back(std::move(item));
        result.warnings.push_back("Local\\Packages altındaki paket klasörleri okunamadı: " + pending.error().text());
        return result;
    }
    classifyPending(os, token, *pending, kPackagesScope, index, running, deadline, pool, progress);
    // The empty callback is never called, because entries listed here keep the default kind and
    // none is a PackagesFolder. The returned flag can be ignored, as the cancellation warning is
    // already in the result.
    mergePending(*pending, result, {});
    return result;
}

InventoryItemsResult inventoryAppDataRoot(const os::Os& os, const CancellationToken& token,
                                          std::string_view root, std::string_view scope,
                                          const InstalledEvidenceIndex& index,
                                          const RunningApplicationSet& running, InventorySeenSet& seen,
                                          os::TimePoint deadline, WalkPool* pool,
                                          const ProgressSink& progress) {
    InventoryItemsResult result;
    auto listed = unseenEntries(os, root, seen);
    if (!listed) {
        // An unreadable root yields a warning and no items, and the caller goes on with the next
        // root.
        result.warnings.push_back(std::string(scope) + " AppData kökü okunamadı: " + listed.error().text());
        return result;
    }
    std::vector<PendingEntry>& pending = *listed;
    for (PendingEntry& entry : pending) {
        // Only a directory directly under the Local root qualifies; a file named Packages, or a
        // folder of that name under Roaming, is classified as an ordinary entry.
        if (equalFold(scope, "Local") && equalFold(entry.name, "Packages") && entry.isDirectory) {
            // A Packages folder that is a link, or cannot be looked at, is one
            // protected item; a plain one is inventoried folder by folder.
            const auto info = os.lstat(entry.path);
            // The failed lstat is tested first, so info is dereferenced only when it holds a
            // value.
            entry.kind = !info || isReparsePoint(os, entry.path, &*info) ? PendingEntry::Kind::PackagesItem
                                                                          : PendingEntry::Kind::PackagesFolder;
        }
    }
    classifyPending(os, token, pending, scope, index, running, deadline, pool, progress);
    // The package folders run as a batch of their own once the root's is done.
    std::string_view packagesPath;
    for (const PendingEntry& entry : pending) {
        // The view points into the entry's own path, which stays valid during the merge because
        // mergePending moves only the classified item. It remains empty if there is no such entry,
        // and then the callback is not called.
        if (entry.kind == PendingEntry::Kind::PackagesFolder) packagesPath = entry.path;
    }
    mergePending(pending, result, [&] {
        // A cancellation during the root's batch is caught here, before the package folders are
        // even listed.
        if (token.cancelled()) return InventoryItemsResult{{}, {std::string(kAppDataCancelledWarning)}};
        return inventoryPackageFolders(os, token, packagesPath, index, running, seen, deadline, pool,
                                       progress);
    });
    return result;
}

// Fails only if the AppData paths cannot be resolved or a cancellation is seen before a root is
// started. Other trouble becomes a warning and, where it weakens the evidence, costs items their
// selection.
Result<AppDataInventoryReport> runAppDataInventory(const InventorySources& sources, const CancellationToken& token,
                                                   const ProgressSink& progress) {
    const os::Os& os = sources.evidence.os;
    const os::TimePoint started = os.now();
    AppDataInventoryReport report;
    report.id = newId(os, os, "appdata-inventory");
    report.startedAt = os::localTimestamp(os, started);
    report.items = List<AppDataInventoryItem>::empty();
    std::vector<std::string> warnings;

    const auto paths = resolvePlatformPaths(os, os);
    if (!paths) return failWrapped("AppData kökleri güvenilir Windows API ile alınamadı", paths.error());

    progress.setPhase(OperationPhase::Evidence);
    EvidenceAndWarnings collected = platformInstalledSoftwareEvidence(sources.evidence, token);
    progress.setPhase(OperationPhase::Walking);
    // Evidence cut short by a cancellation must not be used: software missing from it would look
    // uninstalled and its folders like leftovers.
    if (token.cancelled()) return fail(std::string(kCancelledError));
    // Duplicates are removed before counting and indexing, so the packaged and desktop counts add
    // up to installedEvidenceCount.
    const std::vector<InstalledSoftwareEvidence> evidence = deduplicateInstalledEvidence(collected.evidence);
    warnings.insert(warnings.end(), collected.warnings.begin(), collected.warnings.end());
    report.installedEvidenceCount = static_cast<std::int64_t>(evidence.size());
    for (const auto& record : evidence) {
        if (record.packaged()) {
            ++report.packagedEvidenceCount;
        } else {
            ++report.desktopEvidenceCount;
        }
    }
    const InstalledEvidenceIndex index = buildInstalledEvidenceIndex(evidence);

    RunningApplicationSet running;
    // With an empty running set nothing looks active, so items may be marked selectable during the
    // walk. This flag remembers that the set is not to be relied on, and the selections are
    // withdrawn below.
    bool runningKnown = true;
    if (auto names = platformRunningApplicationNames(sources.processes)) {
        running = std::move(*names);
    } else {
        runningKnown = false;
        warnings.push_back("Çalışan uygulama envanteri alınamadı: " + names.error().text());
    }
    // The budget counts from the start of the run, so time spent collecting evidence shortens the
    // walk: after evidence that took 5 seconds, caches and roots together have the budget minus 5
    // seconds.
    const os::TimePoint deadline = started + kAppDataInventoryBudget;

    std::vector<AppDataInventoryItem> items;
    // If the cleanup rules cannot be had, the known caches are left out with a warning and the
    // roots are still walked.
    if (auto rules = appDataCleanupRules(os, sources.rules)) {
        KnownCacheInventory caches =
            inventoryKnownAppDataCaches(os, token, *rules, running, deadline, progress);
        std::move(caches.items.begin(), caches.items.end(), std::back_inserter(items));
        warnings.insert(warnings.end(), caches.warnings.begin(), caches.warnings.end());
    } else {
        warnings.push_back(rules.error().text());
    }

    // One set serves all roots, so a path reachable from two of them is inventoried once. The
    // known caches do not go through it, so a cache and the folder that contains it can both be
    // listed.
    InventorySeenSet seen;
    std::optional<WalkPool> own;
    // A pool is created only if the caller supplied none. It is held in the optional above the
    // loop, so the three roots share it instead of starting new workers each time.
    WalkPool& pool = sources.pool != nullptr ? *sources.pool : own.emplace();
    const std::pair<const std::string*, std::string_view> roots[] = {
        {&paths->localAppData, "Local"}, {&paths->roamingAppData, "Roaming"}, {&paths->localLowAppData, "LocalLow"}};
    for (const auto& [root, scope] : roots) {
        // Checked before each root; a cancellation here throws away everything found so far. One
        // that comes during the last root does not fail the run, and the report carries whatever
        // that root merged.
        if (token.cancelled()) return fail(std::string(kCancelledError));
        InventoryItemsResult found =
            inventoryAppDataRoot(os, token, *root, scope, index, running, seen, deadline, &pool, progress);
        std::move(found.items.begin(), found.items.end(), std::back_inserter(items));
        warnings.insert(warnings.end(), found.warnings.begin(), found.warnings.end());
    }

    // Without the process list neither a cache nor a leftover can be shown to be unused, so every
    // selection goes. Evidence warnings only cast doubt on whether software is installed, which
    // concerns leftovers, so caches keep theirs.
    if (!runningKnown) {
        withdrawAppDataSelection(items, SelectionWithdrawal::Everything);
    } else if (!collected.warnings.empty()) {
        withdrawAppDataSelection(items, SelectionWithdrawal::Leftovers);
    }
    // The keep list is applied after the withdrawals and before the totals, so the totals are
    // computed from the final state of the items.
    withholdKeptAppData(items, keepListOf(sources.rules).get());
    if (os.now() > deadline) {
        warnings.push_back("AppData envanteri " + std::to_string(kAppDataInventoryBudget.count()) +
                           "s toplam süre sınırına ulaştı; tamamlanmayan klasörlerin boyutu kısmi olabilir ve bu "
                           "klasörler inceleme adayı sayılmadı.");
    }
    sortAppDataInventoryItems(items);
    report.items = List<AppDataInventoryItem>(std::move(items));
    // The totals are computed from the report itself, so the items have to be in place first.
    computeAppDataInventoryTotals(report);
    report.warnings = List<std::string>(uniqueNonEmptyStrings(warnings));
    report.finishedAt = os::localTimestamp(os, os.now());
    return report;
}

}  // namespace tidora
