#include "catalog/rules.h"

#include <algorithm>
#include <set>

#include "catalog/chromium_discovery.h"
#include "catalog/old_app_versions.h"
#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/glob_match.h"
#include "common/text.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

using winpath::join;

// One built-in rule as the catalog writes it. Every rule can be previewed;
// the rest is off unless named.
struct Definition {
    std::string key;
    std::string name;
    std::string category;
    std::string description;
    RuleHandler handler = RuleHandler::Filesystem;
    std::int64_t minAgeHours = 0;
    std::int64_t risk = 0;
    bool defaultSafe = false;
    bool defaultAggressive = false;
    bool requiresAdmin = false;
    bool reversible = false;
    std::vector<std::string> paths;
    // Command rules: the tool looked up on PATH and its arguments.
    std::string command;
    std::vector<std::string> commandArgs;
    // Tried on PATH in order when command is not there.
    std::vector<std::string> otherCommands;
    // Image names of the programs that use the targets (see CleanRule).
    std::vector<std::string> owners;
    // A command rule whose tool is not on PATH is kept as a file-system rule
    // over the same cache with this description and these owners; without
    // a description it is left out.
    std::string descriptionWithoutTool;
    std::vector<std::string> ownersWithoutTool;
};

// A rule as built, with what it becomes when its tool is missing.
struct Candidate {
    CleanRule rule;
    std::vector<std::string> otherCommands;
    std::string descriptionWithoutTool;
    std::vector<std::string> ownersWithoutTool;
};

CleanRule ruleFrom(Definition definition) {
    CleanRule rule;
    rule.key = std::move(definition.key);
    rule.name = std::move(definition.name);
    rule.category = std::move(definition.category);
    rule.description = std::move(definition.description);
    // A rule without targets (the recycle bin) carries none rather than an
    // empty list.
    if (!definition.paths.empty()) rule.paths = List<std::string>(std::move(definition.paths));
    rule.handler = definition.handler;
    rule.minAgeHours = definition.minAgeHours;
    rule.risk = definition.risk;
    rule.defaultSafe = definition.defaultSafe;
    rule.defaultAggressive = definition.defaultAggressive;
    rule.requiresAdmin = definition.requiresAdmin;
    rule.reversible = definition.reversible;
    rule.supportsPreview = true;
    rule.command = std::move(definition.command);
    rule.commandArgs = List<std::string>(std::move(definition.commandArgs));
    rule.ownerProcesses = List<std::string>(std::move(definition.owners));
    return rule;
}

// The profile as Firefox names it: a profile folder is "<salt>.<name>"
// ("x7k2ab9q.default-release"). The whole folder name when there is no name
// after the salt, or when another profile has the same one.
std::string firefoxProfileLabel(const std::string& folder, const std::vector<std::string>& folders) {
    const auto nameOf = [](const std::string& f) {
        const auto dot = f.find('.');
        return dot == std::string::npos ? std::string() : f.substr(dot + 1);
    };
    const std::string name = nameOf(folder);
    if (name.empty()) return folder;
    const auto same = std::count_if(folders.begin(), folders.end(), [&](const std::string& f) { return nameOf(f) == name; });
    return same == 1 ? name : folder;
}

// Entries of a folder that are directories (not links), in name order; empty
// when the folder cannot be listed.
std::vector<std::string> subdirectoryNames(const os::FileSystem& fs, std::string_view path) {
    const auto entries = os::listDirectory(fs, path);
    if (!entries) return {};
    std::vector<std::string> names;
    for (const auto& entry : *entries) {
        if (entry.info.isDirectory() && !entry.info.isLink()) names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}


// The folders below the profile that hold the user's own files: a tool
// folder named by an environment variable is never taken inside one.
constexpr std::string_view kUserDataFolderNames[] = {"Desktop",  "Documents", "Downloads", "Pictures",
                                                     "Music",    "Videos",    "Favorites", "Contacts",
                                                     "Links",    "Searches",  "Saved Games"};

bool insideUserDataFolder(std::string_view path, const std::string& profile) {
    const auto rest = winpath::relative(profile, path);
    if (!rest || *rest == "." || rest->starts_with("..")) return false;
    const std::string first = foldCase(rest->substr(0, rest->find('\\')));
    if (first.starts_with("onedrive")) return true;
    for (const std::string_view name : kUserDataFolderNames) {
        if (first == foldCase(name)) return true;
    }
    return false;
}

// The folder a tool's environment variable names (CARGO_HOME, ...) when it
// lies strictly below the profile or an AppData folder and outside the
// user's own folders; otherwise the tool's default folder. A folder
// elsewhere (another drive, a share) is not trusted with a clean.
std::string trustedToolFolder(const std::optional<std::string>& configured, const PlatformPaths& p,
                              std::string fallback) {
    if (!configured) return fallback;
    const std::string trimmed = trimSpace(*configured);
    if (trimmed.empty() || !winpath::isAbsolute(trimmed)) return fallback;
    const std::string candidate = winpath::clean(trimmed);
    std::vector<std::string> roots = trustedUserStateRoots(p);
    roots.push_back(p.userProfile);
    for (const std::string& root : roots) {
        if (winpath::samePath(candidate, root)) return fallback;
    }
    if (insideUserDataFolder(candidate, p.userProfile)) return fallback;
    for (const std::string& root : roots) {
        if (winpath::isWithinPath(candidate, root)) return candidate;
    }
    return fallback;
}

// A JetBrains IDE's per-version folder: letters, then a year and a release
// ("PyCharmCE2024.1", "IntelliJIdea2023.3"). Toolbox and the shared folders
// beside them have no version.
bool isJetBrainsProductFolder(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < 6 || dot + 1 == name.size() || name.size() - dot > 3) return false;
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(name.substr(dot + 1)) || !digits(name.substr(dot - 4, 4))) return false;
    const std::string_view product = name.substr(0, dot - 4);
    return std::all_of(product.begin(), product.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// The names of the regular files directly in a folder, folded.
std::set<std::string> fileNamesIn(const os::FileSystem& fs, std::string_view path) {
    std::set<std::string> names;
    const auto entries = os::listDirectory(fs, path);
    if (!entries) return names;
    for (const auto& entry : *entries) {
        if (!entry.info.isDirectory() && !entry.info.hasReparseAttribute()) names.insert(foldCase(entry.name));
    }
    return names;
}

bool isRealDirectory(const os::FileSystem& fs, std::string_view path) {
    const auto info = fs.lstat(path);
    return info && info->isDirectory() && !info->hasReparseAttribute();
}

// NVIDIA's driver installer unpacks each version into
// C:\NVIDIA\DisplayDriver\<version>, its setup program and the setup.cfg
// manifest beside it at the top or two levels down
// (<version>\Win11_Win10-DCH_64\International).
bool isNvidiaDriverPackage(const os::FileSystem& fs, const std::string& version) {
    const auto hasSetup = [&](const std::string& folder) {
        const std::set<std::string> files = fileNamesIn(fs, folder);
        return files.contains("setup.exe") && files.contains("setup.cfg");
    };
    if (hasSetup(version)) return true;
    for (const std::string& platform : subdirectoryNames(fs, version)) {
        for (const std::string& language : subdirectoryNames(fs, join({version, platform}))) {
            if (hasSetup(join({version, platform, language}))) return true;
        }
    }
    return false;
}

// AMD's installer unpacks into C:\AMD\<package>: Setup.exe with the
// Packages\Drivers tree it installs from.
bool isAmdDriverPackage(const os::FileSystem& fs, const std::string& package) {
    return fileNamesIn(fs, package).contains("setup.exe") && isRealDirectory(fs, join({package, R"(Packages\Drivers)"}));
}

// Intel's driver packages unpacked under C:\Intel: an installer program at
// the top and the driver's .inf files at the top or one folder down. The
// installers' own logs (C:\Intel\Logs) have neither.
bool isIntelDriverPackage(const os::FileSystem& fs, const std::string& package) {
    const auto hasInf = [](const std::set<std::string>& files) {
        return std::any_of(files.begin(), files.end(), [](const std::string& name) { return name.ends_with(".inf"); });
    };
    const std::set<std::string> top = fileNamesIn(fs, package);
    if (!top.contains("setup.exe") && !top.contains("installer.exe") && !top.contains("setupchipset.exe")) return false;
    if (hasInf(top)) return true;
    for (const std::string& child : subdirectoryNames(fs, package)) {
        if (hasInf(fileNamesIn(fs, join({package, child})))) return true;
    }
    return false;
}

// The extracted driver installer folders at the root of the system drive
// that their layout proves to be such; anything else there stays.
std::vector<std::string> extractedDriverPackages(const os::FileSystem& fs, const std::string& systemDrive) {
    std::vector<std::string> packages;
    const std::string nvidia = join({systemDrive, R"(NVIDIA\DisplayDriver)"});
    for (const std::string& version : subdirectoryNames(fs, nvidia)) {
        if (isNvidiaDriverPackage(fs, join({nvidia, version}))) packages.push_back(join({nvidia, version}));
    }
    const std::string amd = join({systemDrive, "AMD"});
    for (const std::string& package : subdirectoryNames(fs, amd)) {
        if (isAmdDriverPackage(fs, join({amd, package}))) packages.push_back(join({amd, package}));
    }
    const std::string intel = join({systemDrive, "Intel"});
    for (const std::string& package : subdirectoryNames(fs, intel)) {
        if (isIntelDriverPackage(fs, join({intel, package}))) packages.push_back(join({intel, package}));
    }
    return packages;
}

// The NVIDIA app's downloads: one folder per package, named by a long hex
// digest, holding the installer program. The downloader's own files and
// any other folder there stay.
std::vector<std::string> nvidiaDriverDownloads(const os::FileSystem& fs, const std::string& downloader) {
    std::vector<std::string> packages;
    for (const std::string& name : subdirectoryNames(fs, downloader)) {
        const bool digest = name.size() >= 16 && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        if (!digest) continue;
        const std::set<std::string> files = fileNamesIn(fs, join({downloader, name}));
        if (std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".exe"); })) {
            packages.push_back(join({downloader, name}));
        }
    }
    return packages;
}

// The pkgs folders conda may keep: CONDA_PKGS_DIRS (comma-separated, each
// entry trusted like a tool folder), else those of the usual per-user
// installations.
std::vector<std::string> condaPackageFolders(const os::Environment& env, const PlatformPaths& p) {
    std::vector<std::string> folders;
    if (const auto configured = env.environmentVariable("CONDA_PKGS_DIRS")) {
        std::string_view rest = *configured;
        while (!rest.empty()) {
            const auto end = rest.find(',');
            const std::string entry = trimSpace(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (entry.empty()) continue;
            // Each entry passes the same test as a tool folder; nothing
            // stands in for a refused one.
            const std::string folder = trustedToolFolder(entry, p, "");
            if (!folder.empty()) folders.push_back(folder);
        }
        if (!folders.empty()) return folders;
    }
    for (const char* install : {"miniconda3", "anaconda3", "miniforge3", "mambaforge"}) {
        folders.push_back(join({p.userProfile, install, "pkgs"}));
    }
    folders.push_back(join({p.userProfile, R"(.conda\pkgs)"}));
    for (const char* install : {"miniconda3", "anaconda3"}) {
        folders.push_back(join({p.localAppData, "Continuum", install, "pkgs"}));
    }
    return folders;
}

// Opera keeps its profiles (bookmarks, logins, sessions) under
// Roaming\Opera Software\<channel> and only their caches under
// Local\Opera Software\<channel>, at the channel's top (Opera GX) or in its
// profile folders (Opera's Default). Only the cache folders there are
// taken; GX channels are a product of their own.
std::vector<std::string> operaCachePaths(const os::FileSystem& fs, const std::string& local, bool gx) {
    const std::string software = join({local, "Opera Software"});
    std::vector<std::string> candidates;
    for (const std::string& channel : subdirectoryNames(fs, software)) {
        if (!foldCase(channel).starts_with("opera")) continue;
        if (foldCase(channel).starts_with("opera gx") != gx) continue;
        const std::string folder = join({software, channel});
        std::vector<std::string> places = {folder};
        for (const std::string& profile : subdirectoryNames(fs, folder)) {
            if (isChromiumProfileDirectory(profile)) places.push_back(join({folder, profile}));
        }
        for (const std::string& place : places) {
            for (const std::string_view cache : kChromiumProfileCacheFolders) {
                candidates.push_back(join({place, std::string(cache)}));
            }
        }
    }
    return candidates;
}

// A WebView2 application's profiles under its EBWebView folder ("Default",
// "WV2Profile_tfw"): only their page, code and GPU caches, never the
// storage, cookies and databases beside them.
std::vector<std::string> webView2CachePaths(const os::FileSystem& fs, const std::string& ebWebView) {
    std::vector<std::string> candidates;
    for (const std::string& profile : subdirectoryNames(fs, ebWebView)) {
        if (!isChromiumProfileDirectory(profile) && !profile.starts_with("WV2Profile_")) continue;
        for (const char* cache : {"Cache", "Code Cache", "GPUCache"}) candidates.push_back(join({ebWebView, profile, cache}));
    }
    return candidates;
}

// Steam's own folder as Steam records it (SteamPath, written with forward
// slashes), trusted only when steam.exe and steamapps are there as real
// entries; empty otherwise.
std::string steamFolder(const os::Os& os) {
    for (const os::RegistryTextValue& value : os::registryTextValues(os, os::RegistryRoot::CurrentUser, R"(Software\Valve\Steam)")) {
        if (!equalFold(value.name, "SteamPath")) continue;
        std::string path = trimSpace(value.text);
        std::replace(path.begin(), path.end(), '/', '\\');
        if (path.empty() || !winpath::isAbsolute(path)) return {};
        path = winpath::clean(path);
        if (winpath::volumeName(path).size() + 1 >= path.size()) return {};  // a drive's root
        if (!isRealDirectory(os, path) || !isRealDirectory(os, join({path, "steamapps"}))) return {};
        const auto exe = os.lstat(join({path, "steam.exe"}));
        if (!exe || exe->isDirectory() || exe->hasReparseAttribute()) return {};
        return path;
    }
    return {};
}

std::vector<CleanRule> chromiumRules(const os::FileSystem& fs, const std::string& local) {
    struct Browser {
        const char* key;
        const char* name;
        const char* description;
        const char* userData;
    };
    static constexpr Browser kBrowsers[] = {
        {"edge_cache", "Microsoft Edge önbelleği", "Edge profillerinin sayfa, kod ve GPU önbellekleri.",
         R"(Microsoft\Edge\User Data)"},
        {"edge_beta_cache", "Microsoft Edge Beta önbelleği", "Edge Beta profillerinin önbellekleri.",
         R"(Microsoft\Edge Beta\User Data)"},
        {"edge_dev_cache", "Microsoft Edge Dev önbelleği", "Edge Dev profillerinin önbellekleri.",
         R"(Microsoft\Edge Dev\User Data)"},
        {"edge_canary_cache", "Microsoft Edge Canary önbelleği", "Edge Canary profillerinin önbellekleri.",
         R"(Microsoft\Edge SxS\User Data)"},
        {"chrome_cache", "Google Chrome önbelleği", "Chrome profillerinin sayfa, kod ve GPU önbellekleri.",
         R"(Google\Chrome\User Data)"},
        {"chrome_beta_cache", "Google Chrome Beta önbelleği", "Chrome Beta profillerinin önbellekleri.",
         R"(Google\Chrome Beta\User Data)"},
        {"chrome_dev_cache", "Google Chrome Dev önbelleği", "Chrome Dev profillerinin önbellekleri.",
         R"(Google\Chrome Dev\User Data)"},
        {"chrome_canary_cache", "Google Chrome Canary önbelleği", "Chrome Canary profillerinin önbellekleri.",
         R"(Google\Chrome SxS\User Data)"},
        {"chrome_testing_cache", "Chrome for Testing önbelleği", "Chrome for Testing profillerinin önbellekleri.",
         R"(Google\Chrome for Testing\User Data)"},
        {"chromium_cache", "Chromium önbelleği", "Chromium profillerinin önbellekleri.", R"(Chromium\User Data)"},
        {"brave_cache", "Brave önbelleği", "Brave profillerinin sayfa, kod ve GPU önbellekleri.",
         R"(BraveSoftware\Brave-Browser\User Data)"},
        {"vivaldi_cache", "Vivaldi önbelleği", "Vivaldi profillerinin önbellekleri.", R"(Vivaldi\User Data)"},
    };
    std::vector<CleanRule> rules;
    for (const Browser& browser : kBrowsers) {
        rules.push_back(ruleFrom({.key = browser.key,
                                  .name = browser.name,
                                  .category = "Tarayıcı",
                                  .description = browser.description,
                                  .risk = 5,
                                  .defaultSafe = true,
                                  .defaultAggressive = true,
                                  .reversible = true,
                                  .paths = discoverBrowserCachePaths(fs, join({local, browser.userData}))}));
    }
    return rules;
}

}  // namespace

std::vector<std::string> existingPaths(const os::FileSystem& fs, const std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        if (path.empty() || !fs.stat(path)) continue;
        if (!seen.insert(foldCase(winpath::clean(path))).second) continue;
        kept.push_back(path);
    }
    return kept;
}

std::vector<std::string> discoverBrowserCachePaths(const os::FileSystem& fs, std::string_view userData) {
    std::vector<std::string> candidates;
    for (const std::string& name : subdirectoryNames(fs, userData)) {
        if (!isChromiumProfileDirectory(name)) continue;
        for (const char* cache : {"Cache", "Code Cache", "GPUCache"}) candidates.push_back(join({userData, name, cache}));
    }
    return existingPaths(fs, candidates);
}

namespace {

// Expands one pattern; nullopt when it is malformed.
std::optional<std::vector<std::string>> expandGlob(const os::FileSystem& fs, const std::string& pattern) {
    if (!hasGlobMeta(pattern)) {
        if (fs.lstat(pattern)) return std::vector<std::string>{pattern};
        return std::vector<std::string>{};
    }
    const std::string directory = winpath::dir(pattern);
    const std::string element = winpath::base(pattern);
    if (!globMatch(element, "")) return std::nullopt;
    std::vector<std::string> directories;
    const std::string_view volume = winpath::volumeName(directory);
    if (hasGlobMeta(std::string_view(directory).substr(volume.size()))) {
        if (directory == pattern) return std::nullopt;
        auto expanded = expandGlob(fs, directory);
        if (!expanded) return std::nullopt;
        directories = std::move(*expanded);
    } else {
        directories.push_back(directory);
    }
    std::vector<std::string> matches;
    for (const std::string& folder : directories) {
        const auto entries = os::listDirectory(fs, folder);
        if (!entries) continue;
        std::vector<std::string> names;
        for (const auto& entry : *entries) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const auto matched = globMatch(element, name);
            if (!matched) return std::nullopt;
            if (*matched) matches.push_back(join({folder, name}));
        }
    }
    return matches;
}

}  // namespace

std::vector<std::string> existingGlobPaths(const os::FileSystem& fs, const std::vector<std::string>& patterns) {
    std::vector<std::string> all;
    for (const std::string& pattern : patterns) {
        if (auto matches = expandGlob(fs, pattern)) all.insert(all.end(), matches->begin(), matches->end());
    }
    return existingPaths(fs, all);
}

std::string trustedGoModCachePath(const os::Os& os, std::string_view userProfile) {
    const std::string fallback = join({userProfile, "go", "pkg", "mod"});
    const auto configured = os.environmentVariable("GOMODCACHE");
    if (!configured) return fallback;
    const std::string trimmed = trimSpace(*configured);
    if (trimmed.empty()) return fallback;
    const std::string candidate = winpath::clean(trimmed);
    std::vector<std::string> roots = trustedUserStateRoots(os, os);
    roots.emplace_back(userProfile);
    for (const std::string& root : roots) {
        if (!root.empty() && winpath::isWithinPath(candidate, root)) return candidate;
    }
    return fallback;
}

std::optional<std::string> findExecutableOnPath(const os::Environment& env, const os::FileSystem& fs,
                                                std::string_view name) {
    const auto path = env.environmentVariable("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = *path;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string directory = trimSpace(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (directory.size() >= 2 && directory.front() == '"' && directory.back() == '"') {
            directory = directory.substr(1, directory.size() - 2);
        }
        // A relative entry would resolve against the working folder, which
        // anyone may have chosen; only absolute folders are searched.
        if (directory.empty() || !winpath::isAbsolute(directory)) continue;
        const std::string candidate = join({directory, name});
        const auto info = fs.stat(candidate);
        if (info && !info->isDirectory()) return candidate;
    }
    return std::nullopt;
}

CleanRule appDataLeftoverRuleTemplate() {
    return ruleFrom({.category = "AppData Artığı", .risk = 55, .reversible = true});
}

Result<std::vector<CleanRule>> buildRules(const os::Os& os) {
    const auto resolved = resolvePlatformPaths(os, os);
    if (!resolved) return std::unexpected(resolved.error());
    const PlatformPaths& p = *resolved;
    const std::string& local = p.localAppData;
    const std::string& roaming = p.roamingAppData;
    const std::string userTemp = join({local, "Temp"});

    const std::string systemDrive = std::string(winpath::volumeName(p.windowsDir)) + "\\";

    // What a rule whose folder lies outside AppData adds to its
    // description: the catalog below makes such a rule delete for good.
    constexpr std::string_view kDeletedForGood = " AppData dışında olduğu için karantinaya alınmaz, kalıcı silinir.";
    const auto outsideQuarantine = [&](const std::string& path) {
        return containingRoot(trustedUserStateRoots(p), path).empty();
    };
    std::vector<Candidate> definitions;
    const auto add = [&](Definition definition) {
        std::vector<std::string> otherCommands = std::move(definition.otherCommands);
        std::string withoutTool = std::move(definition.descriptionWithoutTool);
        std::vector<std::string> ownersWithoutTool = std::move(definition.ownersWithoutTool);
        definitions.push_back({ruleFrom(std::move(definition)), std::move(otherCommands), std::move(withoutTool),
                               std::move(ownersWithoutTool)});
    };
    add({
        .key = "user_temp",
        .name = "Kullanıcı geçici dosyaları",
        .category = "Sistem",
        .description = "Son 24 saatte değişmemiş kullanıcı geçici dosyaları.",
        .minAgeHours = 24,
        .risk = 10,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {userTemp}});
    add({
        .key = "windows_temp",
        .name = "Windows geçici dosyaları",
        .category = "Sistem",
        .description = "Son 24 saatte değişmemiş Windows geçici dosyaları.",
        .minAgeHours = 24,
        .risk = 28,
        .defaultAggressive = true,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, "Temp"})}});
    add({
        .key = "crash_dumps",
        .name = "Uygulama çökme dökümleri",
        .category = "Sistem",
        .description = "En az 7 günlük kullanıcı uygulaması çökme dökümleri.",
        .minAgeHours = 168,
        .risk = 22,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, "CrashDumps"})}});
    add({
        .key = "directx_shader",
        .name = "DirectX gölgelendirici önbelleği",
        .category = "Sistem",
        .description = "DirectX'in oyunlar ve uygulamalar için derlediği gölgelendiriciler; gerektiğinde yeniden "
                       "derlenir.",
        .risk = 15,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, "D3DSCache"})}});
    add({
        .key = "delivery_optimization",
        .name = "Teslim En İyileştirme dosyaları",
        .category = "Sistem",
        .description = "Windows'un kendi Teslim En İyileştirme temizleme komutuyla "
                       "(Delete-DeliveryOptimizationCache) temizlenir.",
        .handler = RuleHandler::DeliveryOptimization,
        .risk = 35,
        .defaultAggressive = true,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir,
                        R"(ServiceProfiles\NetworkService\AppData\Local\Microsoft\Windows\DeliveryOptimization\Cache)"})}});
    add({
        .key = "windows_update_download",
        .name = "Windows Update indirme önbelleği",
        .category = "Sistem",
        .description = "En az 3 günlük tamamlanmamış/eski güncelleme indirmeleri; kilitli dosyalar atlanır.",
        .minAgeHours = 72,
        .risk = 48,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, R"(SoftwareDistribution\Download)"})}});
    add({
        .key = "recycle_bin",
        .name = "Geri Dönüşüm Kutusu",
        .category = "Sistem",
        .description = "Tüm sürücülerdeki Geri Dönüşüm Kutusu öğelerini Windows'un kendi yoluyla kalıcı siler.",
        .handler = RuleHandler::RecycleBin,
        .risk = 55});
    add({
        .key = "wer_user_archives",
        .name = "Windows hata raporları (kullanıcı)",
        .category = "Sistem",
        .description = "En az 7 günlük, kullanıcı profiline ait arşivlenmiş Windows hata raporları.",
        .minAgeHours = 168,
        .risk = 24,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(Microsoft\Windows\WER\ReportArchive)"})}});
    add({
        .key = "wer_system_archives",
        .name = "Windows hata raporları (sistem)",
        .category = "Sistem",
        .description = "En az 7 günlük, ProgramData altında arşivlenmiş Windows hata raporları.",
        .minAgeHours = 168,
        .risk = 32,
        .defaultAggressive = true,
        .requiresAdmin = true,
        .paths = {join({p.programData, R"(Microsoft\Windows\WER\ReportArchive)"})}});
    add({
        .key = "windows_minidumps",
        .name = "Sistem hatası mini döküm dosyaları",
        .category = "Sistem",
        .description = "En az 7 günlük sistem çökme tanılama dosyaları.",
        .minAgeHours = 168,
        .risk = 45,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, "Minidump"})}});
    add({
        .key = "windows_memory_dump",
        .name = "Sistem hatası bellek döküm dosyası",
        .category = "Sistem",
        .description = "En az 7 günlük tam bellek dökümü (MEMORY.DMP); yalnızca çökme incelemesinde kullanılır.",
        .minAgeHours = 168,
        .risk = 45,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, "MEMORY.DMP"})}});
    add({
        .key = "windows_live_kernel_reports",
        .name = "Windows canlı çekirdek raporları",
        .category = "Sistem",
        .description = "En az 7 günlük canlı çekirdek raporları (LiveKernelReports); yalnızca sorun incelemesinde kullanılır.",
        .minAgeHours = 168,
        .risk = 38,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, "LiveKernelReports"})}});
    add({
        .key = "windows_setup_logs",
        .name = "Eski Windows bakım ve kurulum günlükleri",
        .category = "Sistem",
        .description = "En az 30 gündür değişmeyen CBS, DISM ve Windows kurulumu (Panther) günlükleri; kullanımdaki "
                       "günlükler atlanır.",
        .minAgeHours = 720,
        .risk = 30,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, R"(Logs\CBS)"}), join({p.windowsDir, R"(Logs\DISM)"}),
                  join({p.windowsDir, "Panther"})}});
    add({
        .key = "driver_installer_packages",
        .name = "Açılmış sürücü kurulum paketleri",
        .category = "Sistem",
        .description = "NVIDIA, AMD ve Intel sürücü kurulumlarının sistem diskinin köküne açtığı en az 7 günlük kurulum "
                       "dosyaları; kurulu sürücü bunlara ihtiyaç duymaz. Bir kurulum programı çalışırken atlanır.",
        .minAgeHours = 168,
        .risk = 30,
        .requiresAdmin = true,
        .paths = extractedDriverPackages(os, systemDrive),
        .owners = {"setup.exe", "installer.exe", "setupchipset.exe"}});
    add({
        .key = "nvidia_driver_downloads",
        .name = "İndirilmiş NVIDIA sürücü paketleri",
        .category = "Sistem",
        .description = "NVIDIA uygulamasının indirdiği en az 7 günlük sürücü kurulum paketleri; kurulu sürücü bunlara "
                       "ihtiyaç duymaz, yeni bir sürücü gerektiğinde yeniden indirilir." +
                       std::string(kDeletedForGood),
        .minAgeHours = 168,
        .risk = 25,
        .requiresAdmin = true,
        .paths = nvidiaDriverDownloads(os, join({p.programData, R"(NVIDIA Corporation\Downloader)"})),
        .owners = {"NVIDIA app.exe", "NVIDIA GeForce Experience.exe", "setup.exe"}});
    add({
        .key = "previous_windows_installations",
        .name = "Önceki Windows yüklemeleri",
        .category = "Sistem",
        .description = "Windows.old ve yükseltme artıkları; yalnızca boyutları gösterilir, bu program onları silmez. "
                       "Kaldırmak için Windows'un kendi yolunu kullanın: Ayarlar > Sistem > Depolama > Geçici "
                       "dosyalar > \"Önceki Windows yüklemeleri\" ya da Disk Temizleme > \"Sistem dosyalarını "
                       "temizle\".",
        .handler = RuleHandler::Guidance,
        .risk = 50,
        .requiresAdmin = true,
        .paths = {join({systemDrive, "Windows.old"}), join({systemDrive, "$WINDOWS.~BT"}),
                  join({systemDrive, "$Windows.~WS"})}});
    add({
        .key = "taskmanager_live_dumps",
        .name = "Görev Yöneticisi canlı dökümleri",
        .category = "Sistem",
        .description = "En az 7 günlük Task Manager canlı kernel dökümleri.",
        .minAgeHours = 168,
        .risk = 38,
        .reversible = true,
        .paths = {join({local, R"(Microsoft\Windows\TaskManager\LiveKernelDumps)"})}});
    {
        const std::string explorer = join({local, R"(Microsoft\Windows\Explorer)"});
        add({
            .key = "thumbnail_icon_cache",
            .name = "Küçük resimler ve simge önbelleği",
            .category = "Sistem",
            .description = "Dosya Gezgini'nin yeniden oluşturduğu küçük resim ve simge önbelleği dosyaları.",
            .risk = 18,
            .defaultAggressive = true,
            .reversible = true,
            .paths = existingGlobPaths(os, {join({explorer, "thumbcache_*.db"}), join({explorer, "iconcache_*.db"})})});
    }
    add({
        // Only the browser's caches: the cookies beside them (INetCookies)
        // and Outlook's copies of opened attachments (Content.Outlook),
        // which may hold the user's edits, stay.
        .key = "windows_inet_cache",
        .name = "Windows İnternet önbelleği",
        .category = "Sistem",
        .description = "Windows'un İnternet önbelleği (INetCache) ile Office'in indirdiği geçici dosyalar; "
                       "çerezler ve Outlook'ta açılan ekler yerinde kalır.",
        .minAgeHours = 24,
        .risk = 12,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(Microsoft\Windows\INetCache\IE)"}), join({local, R"(Microsoft\Windows\INetCache\Low\IE)"}),
                  join({local, R"(Microsoft\Windows\INetCache\Content.MSO)"})},
        .owners = {"iexplore.exe", "WINWORD.EXE", "EXCEL.EXE", "POWERPNT.EXE", "OUTLOOK.EXE"}});
    for (CleanRule& rule : chromiumRules(os, local)) definitions.push_back({std::move(rule), {}, {}, {}});
    add({
        .key = "opera_cache",
        .name = "Opera önbelleği",
        .category = "Tarayıcı",
        .description = "Opera profillerinin sayfa, kod, GPU ve gölgelendirici önbellekleri; yer imleri, parolalar, "
                       "çerezler ve oturumlar yerinde kalır.",
        .risk = 5,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = operaCachePaths(os, local, false),
        .owners = {"opera.exe"}});
    add({
        .key = "opera_gx_cache",
        .name = "Opera GX önbelleği",
        .category = "Tarayıcı",
        .description = "Opera GX profillerinin sayfa, kod, GPU ve gölgelendirici önbellekleri; yer imleri, "
                       "parolalar, çerezler ve oturumlar yerinde kalır.",
        .risk = 5,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = operaCachePaths(os, local, true),
        .owners = {"opera.exe"}});
    const std::vector<std::string> firefoxProfiles = subdirectoryNames(os, join({local, R"(Mozilla\Firefox\Profiles)"}));
    for (const std::string& profile : firefoxProfiles) {
        const std::string folder = join({local, R"(Mozilla\Firefox\Profiles)", profile});
        add({
            .key = "firefox_cache_" + profile,
            .name = "Firefox önbelleği (" + firefoxProfileLabel(profile, firefoxProfiles) + " profili)",
            .category = "Tarayıcı",
            .description = "Firefox profilinin sayfa önbelleği (cache2) ve başlangıç önbelleği.",
            .risk = 5,
            .defaultSafe = true,
            .defaultAggressive = true,
            .reversible = true,
            .paths = {join({folder, "cache2"}), join({folder, "startupCache"})}});
    }
    add({
        .key = "nvidia_shader",
        .name = "NVIDIA gölgelendirici önbelleği",
        .category = "Uygulama",
        .description = "NVIDIA grafik sürücüsü önbelleği.",
        .risk = 15,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(NVIDIA\DXCache)"}), join({local, R"(NVIDIA\GLCache)"}),
                  join({local, R"(NVIDIA Corporation\NV_Cache)"}),
                  join({p.localLowAppData, R"(NVIDIA\PerDriverVersion\DXCache)"}),
                  join({p.localLowAppData, R"(NVIDIA\PerDriverVersion\GLCache)"})}});
    add({
        .key = "amd_shader",
        .name = "AMD gölgelendirici önbelleği",
        .category = "Uygulama",
        .description = "AMD grafik sürücüsü önbelleği.",
        .risk = 15,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(AMD\DxCache)"}), join({local, R"(AMD\DxcCache)"}), join({local, R"(AMD\VkCache)"})}});
    add({
        .key = "intel_shader",
        .name = "Intel gölgelendirici önbelleği",
        .category = "Uygulama",
        .description = "Intel grafik sürücüsünün oyunlar için derlediği gölgelendirici önbelleği; gerektiğinde "
                       "yeniden derlenir.",
        .risk = 15,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({p.localLowAppData, R"(Intel\ShaderCache)"})}});
    add({
        .key = "discord_cache",
        .name = "Discord önbelleği",
        .category = "Uygulama",
        .description = "Discord'un sayfa, kod ve GPU önbellekleri.",
        .risk = 10,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({roaming, R"(discord\Cache)"}), join({roaming, R"(discord\Code Cache)"}),
                  join({roaming, R"(discord\GPUCache)"})}});
    add({
        .key = "teams_classic_cache",
        .name = "Microsoft Teams (klasik) önbelleği",
        .category = "Uygulama",
        .description = "Teams (klasik) kapandığında yeniden oluşturulabilen önbellek klasörleri.",
        .risk = 20,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({roaming, R"(Microsoft\Teams\Cache)"}), join({roaming, R"(Microsoft\Teams\Code Cache)"}),
                  join({roaming, R"(Microsoft\Teams\GPUCache)"})}});
    add({
        .key = "teams_new_cache",
        .name = "Microsoft Teams (yeni) önbelleği",
        .category = "Uygulama",
        .description = "Yeni Teams'in WebView2 sayfa, kod ve GPU önbellekleri; oturum, sohbet deposu ve ayarlar "
                       "yerinde kalır. Teams çalışırken dokunulmaz.",
        .risk = 20,
        .defaultAggressive = true,
        .reversible = true,
        .paths = webView2CachePaths(
            os, join({local, R"(Packages\MSTeams_8wekyb3d8bbwe\LocalCache\Microsoft\MSTeams\EBWebView)"})),
        .owners = {"ms-teams.exe"}});
    add({
        .key = "epic_launcher_cache",
        .name = "Epic Games Launcher web önbelleği",
        .category = "Uygulama",
        .description = "Epic Games Launcher kapandığında yeniden oluşturulan web önbelleği klasörleri.",
        .risk = 18,
        .defaultAggressive = true,
        .reversible = true,
        .paths = existingGlobPaths(os, {join({local, R"(EpicGamesLauncher\Saved\webcache*)"})})});
    add({
        .key = "spotify_cache",
        .name = "Spotify depolama önbelleği",
        .category = "Uygulama",
        .description = "Spotify yerel depolaması; çevrimdışı içeriklerin yeniden indirilmesi gerekebilir.",
        .risk = 32,
        .reversible = true,
        .paths = {join({local, R"(Spotify\Storage)"})}});
    add({
        .key = "npm_cache",
        .name = "npm önbelleği",
        .category = "Geliştirici",
        .description = "npm'in kendi komutuyla (npm cache clean --force) indirme önbelleği boşaltılır.",
        .handler = RuleHandler::Command,
        .risk = 18,
        .defaultAggressive = true,
        .paths = {join({local, "npm-cache"})},
        .command = "npm.cmd",
        .commandArgs = {"cache", "clean", "--force"},
        .descriptionWithoutTool = "npm PATH üzerinde bulunamadı; indirilen paket önbelleği (npm-cache) doğrudan "
                                  "temizlenir.",
        .ownersWithoutTool = {"node.exe"}});
    add({
        .key = "pip_cache",
        .name = "pip önbelleği",
        .category = "Geliştirici",
        .description = "pip'in kendi komutuyla (py -m pip cache purge) indirme önbelleği boşaltılır.",
        .handler = RuleHandler::Command,
        .risk = 12,
        .defaultAggressive = true,
        .paths = {join({local, R"(pip\Cache)"})},
        .command = "py.exe",
        .commandArgs = {"-m", "pip", "cache", "purge"},
        .descriptionWithoutTool = "py.exe PATH üzerinde bulunamadı; pip'in indirme ve wheel önbelleği doğrudan "
                                  "temizlenir.",
        .ownersWithoutTool = {"python.exe", "pythonw.exe", "py.exe", "pip.exe"}});
    add({
        .key = "go_build_cache",
        .name = "Go derleme önbelleği",
        .category = "Geliştirici",
        .description = "Go'nun kendi komutuyla (go clean -cache) derleme önbelleği boşaltılır.",
        .handler = RuleHandler::Command,
        .risk = 15,
        .defaultAggressive = true,
        .paths = {join({local, "go-build"})},
        .command = "go.exe",
        .commandArgs = {"clean", "-cache"},
        .descriptionWithoutTool = "go.exe PATH üzerinde bulunamadı; Go derleme önbelleği doğrudan temizlenir.",
        .ownersWithoutTool = {"go.exe", "gopls.exe"}});
    add({
        .key = "go_module_cache",
        .name = "Go modül önbelleği",
        .category = "Geliştirici",
        .description = "go clean -modcache ile indirilen tüm Go modülleri silinir; yeniden indirme gerekir.",
        .handler = RuleHandler::Command,
        .risk = 38,
        .paths = {trustedGoModCachePath(os, p.userProfile)},
        .command = "go.exe",
        .commandArgs = {"clean", "-modcache"}});
    add({
        .key = "nuget_http_cache",
        .name = "NuGet indirme önbelleği",
        .category = "Geliştirici",
        .description = "İndirilen NuGet paket HTTP önbelleği temizlenir.",
        .risk = 18,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(NuGet\v3-cache)"})}});
    add({
        .key = "nuget_temp_cache",
        .name = "NuGet geçici dosyaları",
        .category = "Geliştirici",
        .description = "NuGet geçici çalışma ve scratch dosyaları temizlenir.",
        .risk = 20,
        .defaultAggressive = true,
        .reversible = true,
        .paths = existingGlobPaths(os, {join({userTemp, "NuGetScratch*"})})});
    {
        // Like Maven's repository, the global packages folder may hold
        // packages from a private or local feed that no server gives back:
        // never a default choice. NUGET_PACKAGES moves it.
        const std::string packages = trustedToolFolder(os.environmentVariable("NUGET_PACKAGES"), p,
                                                       join({p.userProfile, R"(.nuget\packages)"}));
        add({
            .key = "nuget_global_packages",
            .name = "NuGet genel paket klasörü",
            .category = "Geliştirici",
            .description = "Projelerin geri yüklediği NuGet paketleri (.nuget\\packages); bir sonraki derlemede "
                           "yeniden indirilir, ancak yerel veya özel bir kaynaktan gelen paketlerin yeniden eklenmesi "
                           "gerekir." +
                           std::string(outsideQuarantine(packages) ? kDeletedForGood : ""),
            .risk = 40,
            .reversible = true,
            .paths = {packages},
            .owners = {"dotnet.exe", "devenv.exe", "MSBuild.exe", "nuget.exe", "rider64.exe"}});
    }
    {
        // Yarn 1 keeps its cache in Yarn\Cache (YARN_CACHE_FOLDER moves it);
        // Yarn 2 and later share one in the global folder's cache
        // (YARN_GLOBAL_FOLDER moves that). Yarn\Data holds the packages
        // installed with "yarn global" and stays.
        const std::string classic = trustedToolFolder(os.environmentVariable("YARN_CACHE_FOLDER"), p,
                                                      join({local, R"(Yarn\Cache)"}));
        const std::string berry = trustedToolFolder(os.environmentVariable("YARN_GLOBAL_FOLDER"), p,
                                                    join({local, R"(Yarn\Berry)"}));
        add({
            .key = "yarn_cache",
            .name = "Yarn önbelleği",
            .category = "Geliştirici",
            .description = "Yarn'ın indirilen paket önbelleği; paketler gerektiğinde yeniden indirilir.",
            .risk = 18,
            .defaultAggressive = true,
            .reversible = true,
            .paths = {classic, join({berry, "cache"})},
            .owners = {"node.exe", "yarn.exe"}});
    }
    add({
        // The store's files are hard links of the projects' node_modules:
        // deleting them frees nothing a project still uses, so only pnpm's
        // own prune, which removes what no project uses, is offered.
        .key = "pnpm_store",
        .name = "pnpm paket deposu",
        .category = "Geliştirici",
        .description = "pnpm store prune ile hiçbir projenin kullanmadığı paketler pnpm'in kendisi tarafından "
                       "silinir.",
        .handler = RuleHandler::Command,
        .risk = 20,
        .defaultAggressive = true,
        .paths = {join({local, R"(pnpm\store)"})},
        .command = "pnpm.cmd",
        .commandArgs = {"store", "prune"},
        // The stand-alone pnpm is one program, not a batch file.
        .otherCommands = {"pnpm.exe"}});
    {
        const std::string gradle =
            trustedToolFolder(os.environmentVariable("GRADLE_USER_HOME"), p, join({p.userProfile, ".gradle"}));
        add({
            // Only caches: wrapper\dists holds the Gradle versions projects
            // build with offline, and gradle.properties the user's settings.
            .key = "gradle_cache",
            .name = "Gradle önbelleği",
            .category = "Geliştirici",
            .description = "Gradle'ın indirilen bağımlılık ve derleme önbelleği (caches); Gradle sürümleri "
                           "(wrapper) ve ayarlar yerinde kalır.",
            .risk = 25,
            .defaultAggressive = true,
            .reversible = true,
            .paths = {join({gradle, "caches"})},
            .owners = {"java.exe", "javaw.exe", "studio64.exe", "idea64.exe"}});
    }
    add({
        // Besides downloads, the local repository holds what "mvn install"
        // put there, which no server may have: never a default choice.
        .key = "maven_repository",
        .name = "Maven yerel deposu",
        .category = "Geliştirici",
        .description = "Maven'ın indirdiği kütüphaneler (.m2\\repository); yeniden indirilir, ancak yerelde "
                       "\"mvn install\" ile eklenmiş paketler yeniden derlenmeli veya eklenmelidir. settings.xml "
                       "yerinde kalır.",
        .risk = 40,
        .reversible = true,
        .paths = {join({p.userProfile, R"(.m2\repository)"})},
        .owners = {"java.exe", "javaw.exe", "idea64.exe"}});
    {
        const std::string cargo =
            trustedToolFolder(os.environmentVariable("CARGO_HOME"), p, join({p.userProfile, ".cargo"}));
        add({
            // bin holds the programs "cargo install" put there, the git
            // database the read-only clones the checkouts are made from,
            // and the config and credentials files the user's settings.
            .key = "cargo_cache",
            .name = "Cargo önbelleği",
            .category = "Geliştirici",
            .description = "Cargo'nun indirilen crate arşivleri, açılmış kaynakları ve git çalışma kopyaları; "
                           "kurulu programlar (bin) ve ayarlar yerinde kalır.",
            .risk = 20,
            .defaultAggressive = true,
            .reversible = true,
            .paths = {join({cargo, R"(registry\cache)"}), join({cargo, R"(registry\src)"}),
                      join({cargo, R"(git\checkouts)"})},
            .owners = {"cargo.exe", "rustc.exe", "rust-analyzer.exe"}});
    }
    {
        // The environments link the files of the unpacked packages; only
        // the downloaded archives and the index cache are unused copies.
        std::vector<std::string> patterns;
        std::vector<std::string> paths;
        for (const std::string& pkgs : condaPackageFolders(os, p)) {
            patterns.push_back(join({pkgs, "*.conda"}));
            patterns.push_back(join({pkgs, "*.tar.bz2"}));
            paths.push_back(join({pkgs, "cache"}));
        }
        std::vector<std::string> archives = existingGlobPaths(os, patterns);
        paths.insert(paths.begin(), archives.begin(), archives.end());
        add({
            .key = "conda_package_cache",
            .name = "Conda paket arşivleri",
            .category = "Geliştirici",
            .description = "conda'nın indirdiği paket arşivleri ve paket dizini önbelleği (pkgs); ortamların kullandığı "
                           "açılmış paketler yerinde kalır.",
            .risk = 20,
            .defaultAggressive = true,
            .reversible = true,
            .paths = std::move(paths),
            .owners = {"conda.exe", "mamba.exe", "python.exe", "pythonw.exe"}});
    }
    {
        // Local\JetBrains\<product><version> is the IDE's system folder;
        // its settings live under Roaming and Toolbox's installed IDEs in
        // Local\JetBrains\Toolbox, and neither is looked at.
        const std::string jetbrains = join({local, "JetBrains"});
        std::vector<std::string> caches;
        std::vector<std::string> logs;
        for (const std::string& product : subdirectoryNames(os, jetbrains)) {
            if (!isJetBrainsProductFolder(product)) continue;
            caches.push_back(join({jetbrains, product, "caches"}));
            logs.push_back(join({jetbrains, product, "log"}));
        }
        const std::vector<std::string> ides = {"idea64.exe",   "idea.exe",      "pycharm64.exe",  "webstorm64.exe",
                                               "phpstorm64.exe", "clion64.exe", "rider64.exe",    "goland64.exe",
                                               "rubymine64.exe", "datagrip64.exe", "dataspell64.exe",
                                               "rustrover64.exe", "aqua64.exe"};
        add({
            .key = "jetbrains_caches",
            .name = "JetBrains IDE önbelleği",
            .category = "Geliştirici",
            .description = "JetBrains IDE'lerinin yeniden oluşturulan önbellekleri (caches); ayarlar, eklentiler "
                           "ve projeler yerinde kalır.",
            .risk = 22,
            .defaultAggressive = true,
            .reversible = true,
            .paths = std::move(caches),
            .owners = ides});
        add({
            .key = "jetbrains_logs",
            .name = "Eski JetBrains IDE günlükleri",
            .category = "Geliştirici",
            .description = "JetBrains IDE'lerinin 7 günden eski günlük (log) dosyaları.",
            .minAgeHours = 168,
            .risk = 15,
            .defaultAggressive = true,
            .reversible = true,
            .paths = std::move(logs),
            .owners = ides});
    }

    // Caches of widely used applications that each program rebuilds by
    // itself; never their projects, settings, accounts or downloads.
    add({
        .key = "adobe_media_cache",
        .name = "Adobe medya önbelleği",
        .category = "Uygulama",
        .description = "Premiere Pro, After Effects, Audition ve Media Encoder'ın içe aktarılan klipler için "
                       "oluşturduğu ses ve dalga biçimi dosyaları; program gerektiğinde yeniden oluşturur. "
                       "Projeler ve ayarlar yerinde kalır.",
        .risk = 20,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({roaming, R"(Adobe\Common\Media Cache Files)"}), join({roaming, R"(Adobe\Common\Peak Files)"})},
        .owners = {"Adobe Premiere Pro.exe", "AfterFX.exe", "Adobe Media Encoder.exe", "Adobe Audition.exe",
                   "Adobe Premiere Rush.exe", "Adobe Character Animator.exe"}});
    add({
        .key = "adobe_camera_raw_cache",
        .name = "Adobe Camera Raw önbelleği",
        .category = "Uygulama",
        .description = "Camera Raw'ın açtığı ham fotoğraflar için sakladığı önizleme verisi; fotoğraflar ve "
                       "ayarları yerinde kalır.",
        .risk = 15,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(Adobe\CameraRaw\Cache)"})},
        .owners = {"Photoshop.exe", "Lightroom.exe", "Adobe Bridge.exe"}});
    add({
        .key = "vscode_cpptools_ipch",
        .name = "VS Code C/C++ IntelliSense önbelleği",
        .category = "Geliştirici",
        .description = "VS Code'un C/C++ eklentisinin önceden derlenmiş başlık dosyaları (ipch); eklenti "
                       "projeyi yeniden açınca oluşturur.",
        .risk = 10,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(Microsoft\vscode-cpptools\ipch)"})},
        .owners = {"Code.exe", "cpptools.exe", "cpptools-srv.exe"}});
    add({
        .key = "telegram_media_cache",
        .name = "Telegram medya önbelleği",
        .category = "Uygulama",
        .description = "Telegram Desktop'ın görüntülenen fotoğraf, video ve çıkartmalar için tuttuğu önbellek; "
                       "sohbetler sunucudadır, hesap ve oturum dosyaları ile indirilenler yerinde kalır.",
        .risk = 15,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({roaming, R"(Telegram Desktop\tdata\user_data\cache)"}),
                  join({roaming, R"(Telegram Desktop\tdata\user_data\media_cache)"})},
        .owners = {"Telegram.exe"}});
    add({
        .key = "whatsapp_cache",
        .name = "WhatsApp önbelleği",
        .category = "Uygulama",
        .description = "WhatsApp masaüstü uygulamasının WebView2 sayfa, kod ve GPU önbellekleri; sohbetler, oturum "
                       "ve alınan dosyalar yerinde kalır. WhatsApp çalışırken dokunulmaz.",
        .risk = 15,
        .defaultAggressive = true,
        .reversible = true,
        .paths = webView2CachePaths(os, join({local, R"(Packages\5319275A.WhatsAppDesktop_cv1g1gvanyjgm\LocalCache\EBWebView)"})),
        .owners = {"WhatsApp.exe", "WhatsApp.Root.exe"}});
    {
        // Figma's Electron profile sits one folder deeper per profile
        // version (DesktopProfile\v33); only its caches are taken.
        const std::string profiles = join({roaming, R"(Figma\DesktopProfile)"});
        std::vector<std::string> caches;
        for (const std::string& version : subdirectoryNames(os, profiles)) {
            for (const std::string_view cache : kChromiumProfileCacheFolders) {
                caches.push_back(join({profiles, version, std::string(cache)}));
            }
        }
        add({
            .key = "figma_cache",
            .name = "Figma önbelleği",
            .category = "Uygulama",
            .description = "Figma masaüstü uygulamasının sayfa, kod ve GPU önbellekleri; dosyalar sunucudadır, oturum "
                           "ve ayarlar yerinde kalır.",
            .risk = 10,
            .defaultAggressive = true,
            .reversible = true,
            .paths = std::move(caches),
            .owners = {"Figma.exe", "figma_agent.exe"}});
    }
    if (const std::string steam = steamFolder(os); !steam.empty()) {
        add({
            // Beside the library: game files, saves (userdata) and settings
            // (config) stay.
            .key = "steam_cache",
            .name = "Steam önbelleği",
            .category = "Uygulama",
            .description = "Steam'in mağaza ve topluluk sayfaları için indirdiği önbellek (appcache\\httpcache) ile "
                           "oyunların gölgelendirici önbelleği (steamapps\\shadercache); Steam gerektiğinde yeniden "
                           "oluşturur. Oyunlar, kayıtlar ve ayarlar yerinde kalır." +
                           std::string(outsideQuarantine(steam) ? kDeletedForGood : ""),
            .risk = 20,
            .defaultAggressive = true,
            .paths = {join({steam, R"(appcache\httpcache)"}), join({steam, R"(steamapps\shadercache)"})},
            .owners = {"steam.exe"}});
    }
    {
        // Local\Google\AndroidStudio<version> is the IDE's system folder, as
        // JetBrains' are; its settings live under Roaming.
        const std::string google = join({local, "Google"});
        std::vector<std::string> caches;
        std::vector<std::string> logs;
        for (const std::string& product : subdirectoryNames(os, google)) {
            if (!product.starts_with("AndroidStudio") || !isJetBrainsProductFolder(product)) continue;
            caches.push_back(join({google, product, "caches"}));
            logs.push_back(join({google, product, "log"}));
        }
        add({
            .key = "android_studio_caches",
            .name = "Android Studio önbelleği",
            .category = "Geliştirici",
            .description = "Android Studio'nun yeniden oluşturulan önbellekleri (caches); ayarlar, SDK ve projeler "
                           "yerinde kalır.",
            .risk = 22,
            .defaultAggressive = true,
            .reversible = true,
            .paths = std::move(caches),
            .owners = {"studio64.exe", "studio.exe"}});
        add({
            .key = "android_studio_logs",
            .name = "Eski Android Studio günlükleri",
            .category = "Geliştirici",
            .description = "Android Studio'nun 7 günden eski günlük (log) dosyaları.",
            .minAgeHours = 168,
            .risk = 15,
            .defaultAggressive = true,
            .reversible = true,
            .paths = std::move(logs),
            .owners = {"studio64.exe", "studio.exe"}});
    }

    std::vector<CleanRule> catalog;
    for (Candidate& candidate : definitions) {
        CleanRule& rule = candidate.rule;
        if (rule.handler != RuleHandler::RecycleBin) {
            if (rule.handler == RuleHandler::Command) {
                std::optional<std::string> resolvedCommand = findExecutableOnPath(os, os, rule.command);
                for (const std::string& other : candidate.otherCommands) {
                    if (!resolvedCommand) resolvedCommand = findExecutableOnPath(os, os, other);
                }
                if (resolvedCommand) {
                    rule.command = *resolvedCommand;
                } else if (!candidate.descriptionWithoutTool.empty()) {
                    // The cache outlives its tool: it is cleaned as files,
                    // undoably, and never while its owner runs.
                    rule.handler = RuleHandler::Filesystem;
                    rule.description = std::move(candidate.descriptionWithoutTool);
                    rule.reversible = true;
                    rule.command.clear();
                    rule.commandArgs = List<std::string>(std::vector<std::string>{});
                    rule.ownerProcesses = List<std::string>(std::move(candidate.ownersWithoutTool));
                } else {
                    continue;
                }
            }
            std::vector<std::string> existing = existingPaths(os, rule.paths.items());
            if (existing.empty()) continue;
            // The quarantine puts files back only below the AppData folders:
            // a cache elsewhere in the profile (.gradle, .cargo) is deleted
            // for good, and the rule says so.
            const std::vector<std::string> quarantineRoots = trustedUserStateRoots(p);
            for (const std::string& path : existing) {
                if (containingRoot(quarantineRoots, path).empty()) rule.reversible = false;
            }
            rule.paths = List<std::string>(std::move(existing));
        }
        catalog.push_back(std::move(rule));
    }
    // Before the Chromium discovery, which then leaves the old versions'
    // folders to their rules.
    for (CleanRule& rule : discoverOldAppVersions(os, p)) catalog.push_back(std::move(rule));
    for (CleanRule& rule : discoverChromiumApplicationCaches(os, p, catalog)) catalog.push_back(std::move(rule));
    return catalog;
}

Result<std::vector<CleanRule>> selectRules(const std::vector<CleanRule>& catalog,
                                           const std::vector<std::string>& keys) {
    if (keys.empty()) return fail("en az bir temizlik hedefi seçilmelidir");
    for (const std::string& key : keys) {
        if (trimSpace(key).empty()) return fail("geçersiz temizlik hedefi");
    }
    const std::set<std::string> wanted(keys.begin(), keys.end());
    std::vector<CleanRule> selected;
    for (const CleanRule& rule : catalog) {
        if (wanted.contains(rule.key)) selected.push_back(rule);
    }
    if (selected.empty() || selected.size() != wanted.size()) {
        return fail("geçersiz veya mevcut olmayan temizlik hedefi");
    }
    return selected;
}

Result<std::vector<CleanRule>> selectRulesForCleanRequest(const std::vector<CleanRule>& catalog,
                                                          const CleanRequest& request) {
    if (!request.ruleKeys.isEmpty()) return selectRules(catalog, request.ruleKeys.items());
    if (request.restorePoint || request.flushDns || request.storeCache || request.dism) {
        return std::vector<CleanRule>{};
    }
    return fail("en az bir temizlik hedefi veya bakım işlemi seçilmelidir");
}

}  // namespace tidora
