#include "quarantine/quarantine_paths.h"

#include <algorithm>
#include <cstdio>

#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/text.h"
#include "common/windows_path.h"
#include "os/reparse_point.h"
#include "files/file_walk.h"

namespace tidora {
namespace {

// Relative elements from base down to target (both clean, target within base).
std::vector<std::string> elementsBelow(std::string_view base, std::string_view target) {
    std::vector<std::string> elements;
    const auto relative = winpath::relative(base, target);
    if (!relative || *relative == ".") return elements;
    std::string_view rest = *relative;
    while (!rest.empty()) {
        const auto end = rest.find('\\');
        elements.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return elements;
}

}  // namespace

bool strictlyInsideRoot(std::string_view path, std::string_view root) {
    return !root.empty() && winpath::isWithinPath(path, root) && !winpath::samePath(path, root);
}

std::string quarantineRoot(const os::Os& os) {
    const auto state = localApplicationStateRoot(os, os);
    return state ? winpath::join({*state, "quarantine"}) : std::string();
}

std::string legacyQuarantineRoot(const os::Os& os) {
    const auto state = applicationStateRoot(os, os);
    return state ? winpath::join({*state, "quarantine"}) : std::string();
}

QuarantineRoots quarantineRoots(const os::Os& os) {
    // One resolution of the folders for both roots.
    const auto paths = resolvePlatformPaths(os, os);
    if (!paths) return {};
    return quarantineRoots(*paths);
}

QuarantineRoots quarantineRoots(const PlatformPaths& paths) {
    // Composed as quarantineRoot and legacyQuarantineRoot compose them.
    return {winpath::join({winpath::join({paths.localAppData, kStateFolderName}), "quarantine"}), paths.localAppData,
            winpath::join({winpath::join({paths.roamingAppData, kStateFolderName}), "quarantine"}),
            paths.roamingAppData};
}

std::string quarantineDirAtRoot(std::string_view root, std::string_view id) {
    if (trimSpace(root).empty() || !validQuarantineId(id)) return {};
    return winpath::join({root, trimSpace(id)});
}

std::string quarantineDir(const os::Os& os, std::string_view id) { return quarantineDirAtRoot(quarantineRoot(os), id); }

bool validQuarantineId(std::string_view raw) {
    const std::string id = trimSpace(raw);
    if (id.empty() || id.size() > 128 || winpath::base(id) != id) return false;
    for (const char c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        if (!plain) return false;
    }
    return true;
}

bool validStoredQuarantineName(std::string_view raw) {
    const std::string name = trimSpace(raw);
    return !name.empty() && name.size() <= kMaxStoredNameBytes && winpath::base(name) == name && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string::npos;
}

std::string storedFolderFor(std::size_t number) {
    char name[24];
    std::snprintf(name, sizeof name, "%05zu", number / kStoredFilesPerFolder);
    return name;
}

bool validStoredFolderName(std::string_view name) {
    return !name.empty() && name.size() <= 16 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validAbsoluteCleanPath(std::string_view raw) {
    const std::string path = trimSpace(raw);
    return !path.empty() && winpath::isAbsolute(path) && !winpath::volumeName(path).empty() &&
           equalFold(path, winpath::clean(path));
}

StorageRootAndBase quarantineStorageRootAndBase(const os::Os& os, std::string_view jobDir) {
    return quarantineStorageRootAndBase(quarantineRoots(os), jobDir);
}

StorageRootAndBase quarantineStorageRootAndBase(const QuarantineRoots& roots, std::string_view jobDir) {
    if (roots.root.empty()) return {};
    const StorageRootAndBase pairs[] = {{roots.root, roots.rootBase}, {roots.legacyRoot, roots.legacyRootBase}};
    for (const auto& pair : pairs) {
        if (strictlyInsideRoot(jobDir, pair.root)) return pair;
    }
    return {};
}

Status ensureNoReparseComponents(const os::Os& os, std::string_view base, std::string_view target) {
    if (!validAbsoluteCleanPath(base) || !validAbsoluteCleanPath(target) || !winpath::isWithinPath(target, base)) {
        return fail("yol güvenilir kök dışında");
    }
    if (target.find('\0') != std::string_view::npos) return fail("reparse point: " + std::string(target));
    std::string prefix = winpath::clean(base);
    const std::vector<std::string> elements = elementsBelow(prefix, winpath::clean(target));
    for (std::size_t i = 0; i <= elements.size(); ++i) {
        if (i > 0) prefix = winpath::join({prefix, elements[i - 1]});
        const auto info = os.lstat(prefix);
        if (!info) {
            if (info.error().isNotFound()) return {};  // nothing below can be a link yet
            return info.error();
        }
        // Read just now: any reparse point is refused, whatever its kind.
        if (info->hasReparseAttribute()) return fail("reparse point: " + prefix);
        if (i < elements.size() && !info->isDirectory()) return fail("ara yol klasör değil: " + prefix);
    }
    return {};
}

Status validateQuarantineStoragePath(const os::Os& os, std::string_view jobDir) {
    return validateQuarantineStoragePath(os, quarantineRoots(os), jobDir);
}

Status validateQuarantineStoragePath(const os::Os& os, const QuarantineRoots& roots, std::string_view jobDir) {
    const StorageRootAndBase storage = quarantineStorageRootAndBase(roots, jobDir);
    if (storage.root.empty()) return fail("karantina depolama yolu güvenli değil");
    if (auto checked = ensureNoReparseComponents(os, storage.base, winpath::clean(jobDir)); !checked) {
        return failWrapped("karantina depolama yolunda reparse point bulundu", checked.error());
    }
    const auto info = os.lstat(jobDir);
    if (!info) return info.error();
    if (!info->isDirectory() || isReparsePoint(os, jobDir, &*info)) {
        return fail("karantina iş yolu normal bir klasör değil");
    }
    return {};
}

Status prepareQuarantineJobDirectory(const os::Os& os, std::string_view jobDir) {
    const StorageRootAndBase storage = quarantineStorageRootAndBase(os, jobDir);
    if (storage.root.empty()) return fail("karantina depolama yolu güvenli değil");
    const std::string job = winpath::clean(jobDir);
    if (auto checked = ensureNoReparseComponents(os, storage.base, winpath::dir(job)); !checked) {
        return failWrapped("karantina üst yolunda reparse point bulundu", checked.error());
    }
    // Created element by element through handles, never through a link.
    const std::string files = winpath::join({job, "files"});
    auto created = openFolderChain(os, storage.base, files, MissingFolders::Create);
    if (!created) return created.error();
    if (auto valid = validateQuarantineStoragePath(os, job); !valid) return valid;
    return ensureNoReparseComponents(os, storage.base, files);
}

Result<std::unique_ptr<os::DirectoryHandle>> openFolderChain(const os::Os& os, std::string_view base,
                                                             std::string_view target, MissingFolders missing) {
    if (!winpath::isWithinPath(target, base)) return fail("yol güvenilir kök dışında");
    auto folder = os.openDirectory(winpath::clean(base));
    if (!folder) return folder.error();
    for (const std::string& element : elementsBelow(winpath::clean(base), winpath::clean(target))) {
        auto next = missing == MissingFolders::Create ? (*folder)->createChild(element) : (*folder)->openChild(element);
        if (!next) return next.error();
        folder = std::move(next);
    }
    return folder;
}

FolderChain::FolderChain(const os::FileSystem& fs, std::string_view base) : fs_(fs), base_(winpath::clean(base)) {}

void FolderChain::close() {
    while (!handles_.empty()) handles_.pop_back();
    names_.clear();
}

Result<os::DirectoryHandle*> FolderChain::open(std::string_view target, MissingFolders missing) {
    if (!winpath::isWithinPath(target, base_)) return fail("yol güvenilir kök dışında");
    std::vector<std::string> elements = elementsBelow(base_, winpath::clean(target));
    // Keep the handles of the elements shared with the last folder's path.
    std::size_t kept = 0;
    while (kept < names_.size() && kept < elements.size() && names_[kept] == elements[kept]) ++kept;
    if (!handles_.empty()) {
        handles_.resize(kept + 1);
        names_.resize(kept);
    }
    if (handles_.empty()) {
        auto folder = fs_.openDirectory(base_);
        if (!folder) return folder.error();
        handles_.push_back(std::move(*folder));
    }
    for (std::size_t i = names_.size(); i < elements.size(); ++i) {
        auto next = missing == MissingFolders::Create ? handles_.back()->createChild(elements[i])
                                                      : handles_.back()->openChild(elements[i]);
        if (!next) return next.error();
        handles_.push_back(std::move(*next));
        names_.push_back(std::move(elements[i]));
    }
    return handles_.back().get();
}

Status validateQuarantineTreeNoReparse(const os::Os& os, std::string_view jobDir) {
    if (auto valid = validateQuarantineStoragePath(os, jobDir); !valid) return valid;
    const std::string rootPath = winpath::clean(jobDir);
    auto root = os.openDirectory(rootPath);
    if (!root) return root.error();
    // Every entry of a folder is looked at before its subfolders; the first
    // link, unreadable folder or unopenable subfolder ends the check.
    Status found;
    WalkOptions options;
    options.order = WalkOrder::AsListed;
    options.descent = WalkDescent::AfterFolder;
    options.links = WalkLinks::Visit;
    options.onFile = [&](const WalkEntry& entry) {
        if (!entry.info.isLink() && !entry.info.hasReparseAttribute()) return WalkStep::Continue;
        found = fail("karantina ağacında reparse point bulundu: " + entry.path);
        return WalkStep::Stop;
    };
    options.onFailure = [&](const WalkFailure& failure) {
        found = std::unexpected(failure.error);
        return WalkStep::Stop;
    };
    // found carries the only outcome that matters: the first problem.
    (void)walkFolder(**root, rootPath, options);
    return found;
}

}  // namespace tidora
