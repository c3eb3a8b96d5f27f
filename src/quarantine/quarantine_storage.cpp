/*
 * Keeps the record of a quarantine job, the list of files it holds and where each came from, and
 * reads it back for a restore. Writing prepares the job folder, validates the manifest, encodes it
 * as JSON, protects it with DPAPI and swaps it in through a temporary file; reading undoes those
 * steps, validates again and then checks the job's whole tree. Both directions share the path
 * checks: a job lies strictly below one of two roots, and no folder from that root's base down to
 * it may be a reparse point. Failures travel as Status or Result values with Turkish messages.
 * FolderChain alone keeps state between calls, the open handles of the last folder it reached.
 */
#include "quarantine/quarantine_storage.h"

#include <array>
#include <set>
#include <sstream>

#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/text.h"
#include "common/time_format.h"
#include "common/windows_path.h"
#include "files/file_walk.h"

namespace tidora {
namespace {

// Inclusive: a manifest of exactly 250000 entries passes, one more is refused.
constexpr std::size_t kMaxEntries = 250000;
// Goes into the blob when it is made; unprotectStateData does not compare it, so unlike the
// entropy it does not decide whether a manifest opens.
constexpr std::string_view kManifestDescription = "ZenvoraTidora quarantine manifest";
// Optional DPAPI entropy: not a secret (the user's logon protects the data);
// it only keeps other programs' DPAPI blobs from being taken for ours. Every
// build must use these same 44 bytes to read manifests written by another.
constexpr std::string_view kManifestEntropy = "ZenvoraTidora|quarantine-manifest|v2|entropy";
// Stops the build when an edit changes the length. An edit that keeps 44 bytes passes here, yet
// would still make existing manifests unreadable.
static_assert(kManifestEntropy.size() == 44);

// The root itself does not count as inside. An empty root, which is what an unavailable state
// folder yields, contains nothing, so callers need no separate test for it.
bool strictlyInside(std::string_view path, std::string_view root) {
    return !root.empty() && winpath::isWithinPath(path, root) && !winpath::samePath(path, root);
}

// Relative elements from base down to target (both clean, target within base).
std::vector<std::string> elementsBelow(std::string_view base, std::string_view target) {
    // Stays empty both when target is base and when no relative path exists. Callers therefore
    // check isWithinPath first, or a foreign target would look like base itself.
    std::vector<std::string> elements;
    const auto relative = winpath::relative(base, target);
    if (!relative || *relative == ".") return elements;
    // A view into relative, which has to stay alive for the whole loop.
    std::string_view rest = *relative;
    while (!rest.empty()) {
        // For "a\b\c" the rounds give "a", "b" and "c". On the last one end is npos, so substr
        // takes all that is left and rest becomes empty.
        const auto end = rest.find('\\');
        elements.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return elements;
}

// Empty text fields are left out, and decodeEntry gives them back as empty strings because a
// missing key keeps its default. originalPath and the counts are written even when empty or zero.
Json encodeEntry(const QuarantineEntry& entry) {
    Json object = Json::object();
    if (!entry.ruleKey.empty()) object["ruleKey"] = entry.ruleKey;
    if (!entry.allowedRoot.empty()) object["allowedRoot"] = entry.allowedRoot;
    if (!entry.storedName.empty()) object["storedName"] = entry.storedName;
    object["originalPath"] = entry.originalPath;
    if (!entry.quarantinedPath.empty()) object["quarantinedPath"] = entry.quarantinedPath;
    object["files"] = entry.files;
    object["bytes"] = entry.bytes;
    object["wasDirectory"] = entry.wasDirectory;
    // Both keys or neither: decodeEntry refuses an entry that has one without the other.
    if (entry.atMove) {
        object["sizeAtMove"] = entry.atMove->size;
        object["lastWriteAtMove"] = entry.atMove->lastWriteTicks;
    }
    return object;
}

// Null counts as a missing key and leaves out as it was. A required field given as null therefore
// passes here and is caught by validateQuarantineManifest.
Status decodeText(const Json& value, std::string& out) {
    if (value.is_null()) return {};
    if (!value.is_string()) return fail("metin bekleniyordu");
    out = value.get<std::string>();
    return {};
}

// Null leaves out untouched, as in decodeText. The sign is not judged here; negative sizes and
// counts are refused during validation.
Status decodeInteger(const Json& value, std::int64_t& out) {
    if (value.is_null()) return {};
    const auto number = decodeInt64(value);
    if (!number) return std::unexpected(number.error());
    out = *number;
    return {};
}

// Checks the shape only: known keys and the right types. Whether paths, names and counts make
// sense is left to validateQuarantineManifest. On failure entry may be partly filled, so the
// caller has to drop it.
Status decodeEntry(const Json& value, QuarantineEntry& entry) {
    if (!value.is_object()) return fail("girdi bir JSON nesnesi olmalı");
    std::optional<std::int64_t> sizeAtMove;
    std::optional<std::int64_t> lastWriteAtMove;
    // Keeps "not recorded" apart from zero: a moved file of 0 bytes has sizeAtMove 0, which must
    // count as present in the pair check below.
    const auto decodeOptional = [](const Json& field, std::optional<std::int64_t>& out) -> Status {
        if (field.is_null()) return {};
        std::int64_t number = 0;
        if (auto decoded = decodeInteger(field, number); !decoded) return decoded;
        out = number;
        return {};
    };
    for (const auto& [key, field] : value.items()) {
        // Starts as success, so a field whose value is null and leaves its target alone is
        // accepted.
        Status status;
        if (key == "ruleKey") status = decodeText(field, entry.ruleKey);
        else if (key == "allowedRoot") status = decodeText(field, entry.allowedRoot);
        else if (key == "storedName") status = decodeText(field, entry.storedName);
        else if (key == "originalPath") status = decodeText(field, entry.originalPath);
        else if (key == "quarantinedPath") status = decodeText(field, entry.quarantinedPath);
        else if (key == "files") status = decodeInteger(field, entry.files);
        else if (key == "bytes") status = decodeInteger(field, entry.bytes);
        else if (key == "sizeAtMove") status = decodeOptional(field, sizeAtMove);
        else if (key == "lastWriteAtMove") status = decodeOptional(field, lastWriteAtMove);
        else if (key == "wasDirectory") {
            // Null keeps the default, false.
            if (!field.is_null() && !field.is_boolean()) status = fail("true ya da false bekleniyordu");
            else if (field.is_boolean()) entry.wasDirectory = field.get<bool>();
        } else {
            // Returns at once, since the wrapper below would report an unknown key as a known one
            // with a bad value.
            return fail("bilinmeyen alan " + tidora::quoted(key));
        }
        if (!status) return failWrapped(tidora::quoted(key) + " alanı geçersiz", status.error());
    }
    // One without the other could not tell a changed copy from an unchanged one.
    if (sizeAtMove.has_value() != lastWriteAtMove.has_value()) {
        return fail("\"sizeAtMove\" ve \"lastWriteAtMove\" birlikte bulunmalı");
    }
    // Testing one is enough: the check above made sure that lastWriteAtMove is present whenever
    // sizeAtMove is.
    if (sizeAtMove) entry.atMove = MovedFileState{*sizeAtMove, *lastWriteAtMove};
    return {};
}

}  // namespace

// Counts 100 ns steps and shifts the origin from 1970 to 1601. 1970-01-01 00:00 UTC gives
// 116444736000000000, and one second later gives 116444736010000000.
std::int64_t fileTimeTicks(os::TimePoint at) {
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    // The division drops what is below one tick: 250 ns become 2 ticks. The nanosecond count has
    // to fit its 64 bits, which covers about 292 years either side of 1970.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() / 100 +
           kTicksFrom1601To1970;
}

// An empty string stands for an unavailable state folder. It must not be joined further, as
// "quarantine" on its own would be a relative path; quarantineDirAtRoot turns it into an empty
// result.
std::string quarantineRoot(const os::Os& os) {
    const auto state = localApplicationStateRoot(os, os);
    return state ? winpath::join({*state, "quarantine"}) : std::string();
}

// Consulted when reading. writeQuarantineManifest builds its folder from quarantineRoot, so new
// manifests do not land here.
std::string legacyQuarantineRoot(const os::Os& os) {
    const auto state = applicationStateRoot(os, os);
    return state ? winpath::join({*state, "quarantine"}) : std::string();
}

QuarantineRoots quarantineRoots(const os::Os& os) {
    // One resolution of the folders for both roots.
    const auto paths = resolvePlatformPaths(os, os);
    // All four strings stay empty, which makes quarantineStorageRootAndBase reject every job
    // folder.
    if (!paths) return {};
    return quarantineRoots(*paths);
}

// Each root comes with the system folder above it. The reparse checks start at that base, so the
// state folder and "quarantine" are examined too, not just what lies below them.
QuarantineRoots quarantineRoots(const PlatformPaths& paths) {
    // Composed as quarantineRoot and legacyQuarantineRoot compose them.
    return {winpath::join({winpath::join({paths.localAppData, kStateFolderName}), "quarantine"}), paths.localAppData,
            winpath::join({winpath::join({paths.roamingAppData, kStateFolderName}), "quarantine"}),
            paths.roamingAppData};
}

std::string quarantineDirAtRoot(std::string_view root, std::string_view id) {
    // A valid id has no separator and no dot, so the result is a direct child of root and cannot
    // climb out of it.
    if (trimSpace(root).empty() || !validQuarantineID(id)) return {};
    // The id is trimmed because validQuarantineID judges the trimmed form: " job1 " passes and has
    // to name the folder "job1".
    return winpath::join({root, trimSpace(id)});
}

std::string quarantineDir(const os::Os& os, std::string_view id) { return quarantineDirAtRoot(quarantineRoot(os), id); }

// Accepts 1 to 128 ASCII letters, digits, '-' and '_' after trimming. Without dots, "." and ".."
// are ruled out, and so is any name with an extension.
bool validQuarantineID(std::string_view raw) {
    const std::string id = trimSpace(raw);
    if (id.empty() || id.size() > 128 || winpath::base(id) != id) return false;
    for (const char c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        if (!plain) return false;
    }
    return true;
}

// Looser than an id: dots, inner spaces and non-ASCII letters are allowed, since stored names are
// file names. The limit counts bytes, not characters. A colon is refused because on NTFS it would
// address a stream of another file.
bool validStoredQuarantineName(std::string_view raw) {
    const std::string name = trimSpace(raw);
    return !name.empty() && name.size() <= kMaxStoredNameBytes && winpath::base(name) == name && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string::npos;
}

// A path has to equal its own cleaned form, ignoring case: "C:\a\..\b" cleans to "C:\b" and is
// refused. The volume is required too, so a path that depends on the current drive does not pass.
bool validAbsoluteCleanPath(std::string_view raw) {
    const std::string path = trimSpace(raw);
    return !path.empty() && winpath::isAbsolute(path) && !winpath::volumeName(path).empty() &&
           equalFold(path, winpath::clean(path));
}

StorageRootAndBase quarantineStorageRootAndBase(const os::Os& os, std::string_view jobDir) {
    return quarantineStorageRootAndBase(quarantineRoots(os), jobDir);
}

// Finds which of the two roots holds jobDir. An empty root in the result means neither does, and
// callers must test for that before they use base.
StorageRootAndBase quarantineStorageRootAndBase(const QuarantineRoots& roots, std::string_view jobDir) {
    if (roots.root.empty()) return {};
    // The current root is tried first.
    const StorageRootAndBase pairs[] = {{roots.root, roots.rootBase}, {roots.legacyRoot, roots.legacyRootBase}};
    for (const auto& pair : pairs) {
        if (strictlyInside(jobDir, pair.root)) return pair;
    }
    return {};
}

// Looks at base and then at each longer prefix: for base C:\L and target C:\L\a\b that is C:\L,
// C:\L\a and C:\L\a\b. Success does not mean that target exists, as the walk ends well at the
// first missing prefix; a caller that needs it to exist must check that itself.
Status ensureNoReparseComponents(const os::Os& os, std::string_view base, std::string_view target) {
    if (!validAbsoluteCleanPath(base) || !validAbsoluteCleanPath(target) || !winpath::isWithinPath(target, base)) {
        return fail("yol güvenilir kök dışında");
    }
    std::string prefix = winpath::clean(base);
    const std::vector<std::string> elements = elementsBelow(prefix, winpath::clean(target));
    // Runs once more than there are elements, because round 0 examines base before anything is
    // appended.
    for (std::size_t i = 0; i <= elements.size(); ++i) {
        if (i > 0) prefix = winpath::join({prefix, elements[i - 1]});
        const auto info = os.lstat(prefix);
        if (!info) {
            if (info.error().isNotFound()) return {};  // nothing below can be a link yet
            return std::unexpected(info.error());
        }
        // Comes before the folder test, so that a link in the middle of the path is reported as a
        // link.
        if (isReparsePoint(os, prefix, &*info)) return fail("reparse point: " + prefix);
        // Only the folders on the way must be folders; target itself may be a file.
        if (i < elements.size() && !info->isDirectory()) return fail("ara yol klasör değil: " + prefix);
    }
    return {};
}

Status validateQuarantineStoragePath(const os::Os& os, std::string_view jobDir) {
    return validateQuarantineStoragePath(os, quarantineRoots(os), jobDir);
}

// Succeeds only for an existing, ordinary folder strictly below one of the roots, reached through
// ordinary folders.
Status validateQuarantineStoragePath(const os::Os& os, const QuarantineRoots& roots, std::string_view jobDir) {
    const StorageRootAndBase storage = quarantineStorageRootAndBase(roots, jobDir);
    if (storage.root.empty()) return fail("karantina depolama yolu güvenli değil");
    if (auto checked = ensureNoReparseComponents(os, storage.base, winpath::clean(jobDir)); !checked) {
        return failWrapped("karantina depolama yolunda reparse point bulundu", checked.error());
    }
    // Needed although the chain was just checked: that check accepts a missing job, and it does
    // not require its last element to be a folder.
    const auto info = os.lstat(jobDir);
    if (!info) return std::unexpected(info.error());
    if (!info->isDirectory() || isReparsePoint(os, jobDir, &*info)) {
        return fail("karantina iş yolu normal bir klasör değil");
    }
    return {};
}

// Checks the existing path, creates what is missing, then checks the result. Calling it again for
// a job that already exists is normal, since each manifest write does so.
Status prepareQuarantineJobDirectory(const os::Os& os, std::string_view jobDir) {
    const StorageRootAndBase storage = quarantineStorageRootAndBase(os, jobDir);
    if (storage.root.empty()) return fail("karantina depolama yolu güvenli değil");
    const std::string job = winpath::clean(jobDir);
    // Stops at the parent, because the job folder may not exist yet; the job is examined after its
    // creation.
    if (auto checked = ensureNoReparseComponents(os, storage.base, winpath::dir(job)); !checked) {
        return failWrapped("karantina üst yolunda reparse point bulundu", checked.error());
    }
    // Created element by element through handles, never through a link.
    const std::string files = winpath::join({job, "files"});
    // One call makes both the job and its "files" folder, since "files" lies below the job.
    auto created = openFolderChain(os, storage.base, files, MissingFolders::Create);
    if (!created) return std::unexpected(created.error());
    // The checks before creation were made by path and say nothing about folders that appeared
    // since, so the job is examined once more.
    if (auto valid = validateQuarantineStoragePath(os, job); !valid) return valid;
    // The validation above ends at the job folder; this adds "files".
    return ensureNoReparseComponents(os, storage.base, files);
}

// Returns the handle of target, or of base when the two are the same. Base has to exist in either
// mode, as only the elements below it are created.
Result<std::unique_ptr<os::DirectoryHandle>> openFolderChain(const os::Os& os, std::string_view base,
                                                             std::string_view target, MissingFolders missing) {
    if (!winpath::isWithinPath(target, base)) return fail("yol güvenilir kök dışında");
    auto folder = os.openDirectory(winpath::clean(base));
    if (!folder) return std::unexpected(folder.error());
    for (const std::string& element : elementsBelow(winpath::clean(base), winpath::clean(target))) {
        // With Create, createChild is called for every element, including folders that are already
        // there, so it has to open those as well.
        auto next = missing == MissingFolders::Create ? (*folder)->createChild(element) : (*folder)->openChild(element);
        if (!next) return std::unexpected(next.error());
        // The parent's handle is let go only now, once its child is open.
        folder = std::move(next);
    }
    return folder;
}

// Opens nothing yet; base is opened by the first call of open, so a missing base shows up there as
// an error.
FolderChain::FolderChain(const os::FileSystem& fs, std::string_view base) : fs_(fs), base_(winpath::clean(base)) {}

// Pops from the back because clearing the vector promises no order of destruction. Pointers handed
// out by open are dead afterwards; the next open starts again at base.
void FolderChain::close() {
    while (!handles_.empty()) handles_.pop_back();
    // Has to go with the handles, or the next open would count folders as kept whose handles are
    // gone.
    names_.clear();
}

// Names are compared exactly, so a path that differs only in case is opened anew from that element
// on.
Result<os::DirectoryHandle*> FolderChain::open(std::string_view target) {
    if (!winpath::isWithinPath(target, base_)) return fail("yol güvenilir kök dışında");
    std::vector<std::string> elements = elementsBelow(base_, winpath::clean(target));
    // Keep the handles of the elements shared with the last folder's path.
    std::size_t kept = 0;
    while (kept < names_.size() && kept < elements.size() && names_[kept] == elements[kept]) ++kept;
    // Once base is open there is one handle more than names. After a\b\c (4 handles, 3 names),
    // opening a\b\d keeps 2 elements: handles shrink to 3, names to 2, and only "d" is opened.
    if (!handles_.empty()) {
        handles_.resize(kept + 1);
        names_.resize(kept);
    }
    if (handles_.empty()) {
        auto folder = fs_.openDirectory(base_);
        if (!folder) return std::unexpected(folder.error());
        handles_.push_back(std::move(*folder));
    }
    // Handle and name are added together after each success. If a later element fails, the chain
    // stays consistent and the next call can reuse the part that opened.
    for (std::size_t i = names_.size(); i < elements.size(); ++i) {
        auto next = handles_.back()->openChild(elements[i]);
        if (!next) return std::unexpected(next.error());
        handles_.push_back(std::move(*next));
        names_.push_back(std::move(elements[i]));
    }
    return handles_.back().get();
}

// The path check covers the folders down to the job, the walk covers what lies inside it. Success
// means that neither met a reparse point or an unreadable folder.
Status validateQuarantineTreeNoReparse(const os::Os& os, std::string_view jobDir) {
    if (auto valid = validateQuarantineStoragePath(os, jobDir); !valid) return valid;
    const std::string rootPath = winpath::clean(jobDir);
    auto root = os.openDirectory(rootPath);
    if (!root) return std::unexpected(root.error());
    // Every entry of a folder is looked at before its subfolders; the first
    // link, unreadable folder or unopenable subfolder ends the check.
    Status found;
    WalkOptions options;
    options.order = WalkOrder::AsListed;
    options.descent = WalkDescent::AfterFolder;
    options.links = WalkLinks::Visit;
    options.onFile = [&](const WalkEntry& entry) {
        // The attribute is tested as well as the link kind, so that reparse points not reported as
        // links are refused too.
        if (!entry.info.isLink() && !entry.info.hasReparseAttribute()) return WalkStep::Continue;
        found = fail("karantina ağacında reparse point bulundu: " + entry.path);
        return WalkStep::Stop;
    };
    // A folder that cannot be read cannot be shown to be free of links, so the error fails the
    // whole check.
    options.onFailure = [&](const WalkFailure& failure) {
        found = std::unexpected(failure.error);
        return WalkStep::Stop;
    };
    // found carries the only outcome that matters: the first problem.
    (void)walkFolder(**root, rootPath, options);
    return found;
}

// Checks the manifest and also completes it: current entries get their quarantinedPath, legacy
// ones their allowedRoot. The manifest is taken by value, so callers must go on with the returned
// one. Writing and reading both pass through here, which keeps a manifest that could not be read
// back from being written.
Result<QuarantineManifest> validateQuarantineManifest(const os::Os& os, QuarantineManifest manifest, ManifestForm form,
                                                      std::string_view expectedId, std::string_view jobDir) {
    const bool legacy = form == ManifestForm::Legacy;
    // The comparison is exact. It refuses a manifest that sits in the folder of another job.
    if (manifest.id != expectedId || !validQuarantineID(manifest.id)) return fail("geri alma kimliği doğrulanamadı");
    if (!isRFC3339(manifest.createdAt)) return fail("geri alma oluşturma zamanı geçersiz");
    if (manifest.entries.size() > kMaxEntries) return fail("geri alma manifesti çok fazla girdi içeriyor");
    // Resolved once for all entries, not once per entry.
    const std::vector<std::string> userRoots = trustedUserStateRoots(os, os);
    const std::vector<std::string> legacyRoots = legacy ? trustedLegacyRoots(os, os) : std::vector<std::string>{};
    std::set<std::string> seenOriginals;
    std::set<std::string> seenStored;
    for (QuarantineEntry& entry : manifest.entries) {
        // Whole folders belong to legacy jobs only, and a recorded file state to current ones
        // only.
        if (entry.bytes < 0 || entry.files < 0 || (entry.wasDirectory && !legacy) ||
            (entry.atMove && (entry.atMove->size < 0 || legacy)) ||
            !validAbsoluteCleanPath(entry.originalPath)) {
            return fail("karantina manifestinde geçersiz dosya bilgisi bulundu");
        }
        std::string trustedRoot = containingRoot(userRoots, entry.originalPath);
        // The legacy roots are a fallback: when a user root contains the path, that one is kept.
        if (legacy && trustedRoot.empty()) trustedRoot = containingRoot(legacyRoots, entry.originalPath);
        if (trustedRoot.empty()) {
            return fail("karantina manifestindeki geri yükleme hedefi kullanıcı AppData sınırları dışında");
        }
        if (legacy) {
            // A legacy manifest states where its copy lies, so the place has to be proved inside
            // this job; otherwise a restore could take a file from anywhere.
            if (!validAbsoluteCleanPath(entry.quarantinedPath) || !strictlyInside(entry.quarantinedPath, jobDir)) {
                return fail("eski karantina manifestinde güvenli olmayan depolama yolu bulundu");
            }
            // Replaces whatever the manifest said, so later code can rely on allowedRoot in both
            // forms.
            entry.allowedRoot = trustedRoot;
        } else {
            // The allowed root comes from the manifest itself, so it has to lie within a user root
            // before originalPath is measured against it.
            const bool allowedRootTrusted = validAbsoluteCleanPath(entry.allowedRoot) &&
                                            !containingRoot(userRoots, entry.allowedRoot).empty();
            // A current entry stands for exactly one file, hence files must be 1.
            if (trimSpace(entry.ruleKey).empty() || entry.files != 1 || !allowedRootTrusted ||
                !strictlyInside(entry.originalPath, entry.allowedRoot) || !validStoredQuarantineName(entry.storedName)) {
                return fail("korunan karantina manifestinde güvenli olmayan girdi bulundu");
            }
            // Rebuilt from the job folder and the stored name; a path found in the manifest is
            // overwritten.
            entry.quarantinedPath = winpath::join({jobDir, "files", entry.storedName});
        }
        // Two originals may differ only in case (a case-sensitive folder holds
        // both); the stored copies share one folder, which does not tell case.
        if (!seenOriginals.insert(winpath::clean(entry.originalPath)).second ||
            !seenStored.insert(foldCase(winpath::clean(entry.quarantinedPath))).second) {
            return fail("karantina manifestinde yinelenen yol bulundu");
        }
    }
    return manifest;
}

// Throws Json::exception when a string is not valid UTF-8, so callers have to catch it, as
// writeQuarantineManifest does.
std::string encodeQuarantineManifest(const QuarantineManifest& manifest) {
    Json object = Json::object();
    object["version"] = manifest.version;
    object["id"] = manifest.id;
    object["createdAt"] = manifest.createdAt;
    if (manifest.entries.empty()) {
        // decodeStrictJSON reads null and an empty list alike, as no entries.
        object["entries"] = nullptr;
    } else {
        Json entries = Json::array();
        for (const QuarantineEntry& entry : manifest.entries) entries.push_back(encodeEntry(entry));
        object["entries"] = std::move(entries);
    }
    // The strict handler throws on bad UTF-8. Replacing the bytes instead would record a path
    // other than the real one.
    return object.dump(2, ' ', false, Json::error_handler_t::strict);
}

// Destination changes only on success; after any failure it still holds what it held before.
Status decodeStrictJSON(std::string_view bytes, QuarantineManifest& destination) {
    Json value;
    std::istringstream input{std::string(bytes)};
    try {
        // Stops behind the first value and leaves the rest in the stream, so "{} {}" parses here
        // and is refused by the check for leftovers below.
        input >> value;
    } catch (const Json::exception&) {
        return fail("JSON çözümlenemedi");
    }
    input >> std::ws;
    if (input.peek() != std::char_traits<char>::eof()) return fail("birden fazla JSON değeri bulundu");
    if (!value.is_object()) return fail("manifest bir JSON nesnesi olmalı");
    // Missing keys keep their defaults, such as version 0 and an empty id; the version checks and
    // the validation after decoding deal with those.
    QuarantineManifest manifest;
    for (const auto& [key, field] : value.items()) {
        Status status;
        if (key == "version") {
            status = decodeInteger(field, manifest.version);
        } else if (key == "id") {
            status = decodeText(field, manifest.id);
        } else if (key == "createdAt") {
            status = decodeText(field, manifest.createdAt);
        } else if (key == "entries") {
            if (!field.is_null() && !field.is_array()) {
                status = fail("liste bekleniyordu");
            } else if (field.is_array()) {
                for (const Json& element : field) {
                    QuarantineEntry entry;
                    // The break leaves only the list. The error stays in status and is wrapped
                    // below with the key "entries".
                    if (status = decodeEntry(element, entry); !status) break;
                    manifest.entries.push_back(std::move(entry));
                }
            }
        } else {
            return fail("bilinmeyen alan " + tidora::quoted(key));
        }
        if (!status) return failWrapped(tidora::quoted(key) + " alanı geçersiz", status.error());
    }
    destination = std::move(manifest);
    return {};
}

// Empty input and empty output both count as failures, so a success carries data. The entropy must
// match the one in unprotectStateData, or the blob cannot be opened again.
Result<std::string> protectStateData(const os::Protection& protection, std::string_view data) {
    if (data.empty()) return fail("korunacak veri boş olamaz");
    auto blob = protection.protectData(data, kManifestDescription, kManifestEntropy);
    if (!blob) return failWrapped("DPAPI veri koruması başarısız", blob.error());
    if (blob->empty()) return fail("DPAPI boş veri döndürdü");
    return blob;
}

// DPAPI refuses a blob that was changed, that belongs to another user or that was made with other
// entropy. The error does not tell these apart.
Result<std::string> unprotectStateData(const os::Protection& protection, std::string_view blob) {
    if (blob.empty()) return fail("korunan veri boş olamaz");
    auto data = protection.unprotectData(blob, kManifestEntropy);
    if (!data) return failWrapped("DPAPI bütünlük veya kullanıcı doğrulaması başarısız", data.error());
    if (data->empty()) return fail("DPAPI boş veri döndürdü");
    return data;
}

// The folder is prepared first, so a manifest that then fails validation can leave an empty job
// folder behind. The previous manifest is untouched until the final replace.
Status writeQuarantineManifest(const os::Os& os, const QuarantineManifest& manifest) {
    const std::string jobDir = quarantineDir(os, manifest.id);
    if (jobDir.empty()) return fail("geçersiz geri alma kimliği");
    if (auto prepared = prepareQuarantineJobDirectory(os, jobDir); !prepared) return prepared;
    QuarantineManifest current = manifest;
    // Set on the copy, whatever version the caller passed in.
    current.version = kQuarantineManifestVersion;
    auto validated = validateQuarantineManifest(os, std::move(current), ManifestForm::Current, manifest.id, jobDir);
    if (!validated) return std::unexpected(validated.error());
    // Validation has just filled these in. They are cleared again because the reader derives them
    // from its own job folder.
    for (QuarantineEntry& entry : validated->entries) entry.quarantinedPath.clear();
    std::string text;
    try {
        text = encodeQuarantineManifest(*validated);
    } catch (const Json::exception&) {
        return fail("geri alma manifesti JSON olarak yazılamadı");
    }
    const auto blob = protectStateData(os, text);
    if (!blob) return std::unexpected(blob.error());
    // The reader applies the same limit, so a larger file would be written but could not be read
    // back.
    if (blob->empty() || blob->size() > kMaxQuarantineManifestBytes) {
        return fail("korunan geri alma manifesti boyutu geçersiz: " + std::to_string(blob->size()));
    }
    const std::string target = winpath::join({jobDir, "manifest.protected"});
    // A missing target is the normal first write. An existing one must be a plain file; any other
    // lstat error ends the write.
    if (const auto existing = os.lstat(target); existing) {
        if (existing->isDirectory() || isReparsePoint(os, target, &*existing)) {
            return fail("geri alma manifesti hedefi güvenli değil");
        }
    } else if (!existing.error().isNotFound()) {
        return std::unexpected(existing.error());
    }
    // Eight bytes become 16 hex digits in the name, so a file left by an interrupted write does
    // not stand in the way of the next one.
    std::array<std::uint8_t, 8> random{};
    if (auto drawn = os.randomBytes(random); !drawn) return std::unexpected(drawn.error());
    // Lies in the job folder next to its target, so the replace stays within one folder.
    const std::string temporary = winpath::join({jobDir, "manifest-" + hexLower(random) + ".tmp"});
    // On failure the temporary file goes if it can; the write's own error is
    // the one reported, and a stray temporary file is never read.
    if (auto written = os.writeNewFile(temporary, *blob); !written) {
        (void)os::deleteFileAt(os, temporary);
        return written;
    }
    if (auto replaced = os.replaceFile(temporary, target); !replaced) {
        (void)os::deleteFileAt(os, temporary);
        return replaced;
    }
    return {};
}

// Tries up to four files: under the current root manifest.protected, then manifest.json, and the
// same two under the legacy root. The first that exists decides; if it fails a check, the error is
// returned and the later ones are not tried.
Result<ReadManifest> readQuarantineManifest(const os::Os& os, std::string_view rawId) {
    if (!validQuarantineID(rawId)) return fail("geçersiz geri alma kimliği");
    const std::string id = trimSpace(rawId);
    struct Candidate {
        std::string jobDir;
        std::string file;
        bool protectedForm;
    };
    std::vector<Candidate> candidates;
    for (const std::string& root : {quarantineRoot(os), legacyQuarantineRoot(os)}) {
        const std::string jobDir = quarantineDirAtRoot(root, id);
        // Happens when this root is unavailable, since the id was checked above.
        if (jobDir.empty()) continue;
        candidates.push_back({jobDir, winpath::join({jobDir, "manifest.protected"}), true});
        candidates.push_back({jobDir, winpath::join({jobDir, "manifest.json"}), false});
    }
    for (const Candidate& candidate : candidates) {
        const auto info = os.lstat(candidate.file);
        if (!info) {
            // Only a missing file leads on to the next candidate; a file that cannot be examined
            // ends the search.
            if (info.error().isNotFound()) continue;
            return failWrapped("geri alma manifesti incelenemedi", info.error());
        }
        // The size must be 1 to 33554432 bytes. The test for less than 1 comes first, so the cast
        // never sees a negative number.
        if (info->isDirectory() || isReparsePoint(os, candidate.file, &*info) || info->size < 1 ||
            static_cast<std::uint64_t>(info->size) > kMaxQuarantineManifestBytes) {
            return fail("geri alma manifesti dosyası güvenli değil");
        }
        // The test above looked at the manifest file alone; this covers the folders that lead to
        // it.
        if (auto valid = validateQuarantineStoragePath(os, candidate.jobDir); !valid) return std::unexpected(valid.error());
        auto bytes = os.readFile(candidate.file, kMaxQuarantineManifestBytes);
        if (!bytes) return failWrapped("geri alma manifesti okunamadı", bytes.error());
        std::string text = std::move(*bytes);
        if (candidate.protectedForm) {
            auto opened = unprotectStateData(os, text);
            if (!opened) return std::unexpected(opened.error());
            text = std::move(*opened);
        }
        QuarantineManifest manifest;
        if (auto decoded = decodeStrictJSON(text, manifest); !decoded) {
            return failWrapped("geri alma manifesti geçersiz", decoded.error());
        }
        if (candidate.protectedForm && manifest.version != kQuarantineManifestVersion) {
            return fail("korunan geri alma manifesti sürümü desteklenmiyor");
        }
        // A plain file that claims version 2 or higher is refused, not read under the looser
        // legacy rules.
        if (!candidate.protectedForm && manifest.version >= kQuarantineManifestVersion) {
            return fail("korumalı olması gereken geri alma manifesti düz metin olarak bulundu");
        }
        // The form follows from which file was found, not from what the manifest says about
        // itself.
        auto validated = validateQuarantineManifest(
            os, std::move(manifest), candidate.protectedForm ? ManifestForm::Current : ManifestForm::Legacy, id,
            candidate.jobDir);
        if (!validated) return std::unexpected(validated.error());
        // Comes last because it walks the whole job, which is wasted on a manifest that is refused
        // anyway.
        if (auto tree = validateQuarantineTreeNoReparse(os, candidate.jobDir); !tree) return std::unexpected(tree.error());
        // The job folder is returned too, as the caller cannot tell from the id which root the job
        // was found under.
        return ReadManifest{std::move(*validated), candidate.jobDir};
    }
    return fail("geri alma manifesti bulunamadı");
}

}  // namespace tidora
