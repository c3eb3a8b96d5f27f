#include "catalog/rules.h"

#include <algorithm>
#include <set>

#include "catalog/platform_paths.h"
#include "common/case_folding.h"
#include "common/glob_match.h"
#include "common/text.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

using winpath::join;

struct Flags {
    bool defaultSafe;
    bool defaultAggressive;
    bool requiresAdmin;
    bool reversible;
    bool supportsPreview;
};

constexpr Flags kBrowserFlags{true, true, false, true, true};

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


CleanRule define(std::string key, std::string name, std::string category, std::string description,
                 std::string handler, std::int64_t minAgeHours, std::int64_t risk, Flags flags,
                 std::vector<std::string> paths) {
    CleanRule rule;
    rule.key = std::move(key);
    rule.name = std::move(name);
    rule.category = std::move(category);
    rule.description = std::move(description);
    rule.paths = List<std::string>(std::move(paths));
    rule.handler = std::move(handler);
    rule.minAgeHours = minAgeHours;
    rule.risk = risk;
    rule.defaultSafe = flags.defaultSafe;
    rule.defaultAggressive = flags.defaultAggressive;
    rule.requiresAdmin = flags.requiresAdmin;
    rule.reversible = flags.reversible;
    rule.supportsPreview = flags.supportsPreview;
    return rule;
}

CleanRule commandRule(CleanRule rule, std::string command, std::vector<std::string> args) {
    rule.command = std::move(command);
    rule.commandArgs = List<std::string>(std::move(args));
    return rule;
}

std::vector<CleanRule> chromiumRules(const os::FileSystem& fs, const std::string& local) {
    struct Browser {
        const char* key;
        const char* name;
        const char* description;
        const char* userData;
    };
    static constexpr Browser kBrowsers[] = {
        {"edge_cache", "Microsoft Edge Cache", "Edge profillerinin cache, code cache ve GPU cache klasörleri.",
         R"(Microsoft\Edge\User Data)"},
        {"edge_beta_cache", "Microsoft Edge Beta Cache", "Edge Beta profil cache klasörleri.",
         R"(Microsoft\Edge Beta\User Data)"},
        {"edge_dev_cache", "Microsoft Edge Dev Cache", "Edge Dev profil cache klasörleri.",
         R"(Microsoft\Edge Dev\User Data)"},
        {"edge_canary_cache", "Microsoft Edge Canary Cache", "Edge Canary profil cache klasörleri.",
         R"(Microsoft\Edge SxS\User Data)"},
        {"chrome_cache", "Google Chrome Cache", "Chrome profillerinin cache, code cache ve GPU cache klasörleri.",
         R"(Google\Chrome\User Data)"},
        {"chrome_beta_cache", "Google Chrome Beta Cache", "Chrome Beta profil cache klasörleri.",
         R"(Google\Chrome Beta\User Data)"},
        {"chrome_dev_cache", "Google Chrome Dev Cache", "Chrome Dev profil cache klasörleri.",
         R"(Google\Chrome Dev\User Data)"},
        {"chrome_canary_cache", "Google Chrome Canary Cache", "Chrome Canary profil cache klasörleri.",
         R"(Google\Chrome SxS\User Data)"},
        {"chrome_testing_cache", "Chrome for Testing Cache", "Chrome for Testing profil cache klasörleri.",
         R"(Google\Chrome for Testing\User Data)"},
        {"chromium_cache", "Chromium Cache", "Chromium profil cache klasörleri.", R"(Chromium\User Data)"},
        {"brave_cache", "Brave Cache", "Brave profillerinin cache, code cache ve GPU cache klasörleri.",
         R"(BraveSoftware\Brave-Browser\User Data)"},
        {"vivaldi_cache", "Vivaldi Cache", "Vivaldi profil cache klasörleri.", R"(Vivaldi\User Data)"},
    };
    std::vector<CleanRule> rules;
    for (const Browser& browser : kBrowsers) {
        rules.push_back(define(browser.key, browser.name, "Tarayıcı", browser.description, "", 0, 5, kBrowserFlags,
                               discoverBrowserCachePaths(fs, join({local, browser.userData}))));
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

bool isChromiumProfileDirectory(std::string_view name) {
    const std::string folded = foldCase(trimSpace(name));
    return folded == "default" || folded == "guest profile" || folded == "system profile" ||
           folded.starts_with("profile ");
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
    std::vector<std::string> roots = trustedUserStateRoots(os);
    roots.emplace_back(userProfile);
    for (const std::string& root : roots) {
        if (!root.empty() && winpath::isWithinPath(candidate, root)) return candidate;
    }
    return fallback;
}

std::optional<std::string> findExecutableOnPath(const os::Os& os, std::string_view name) {
    const auto path = os.environmentVariable("PATH");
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
        const auto info = os.stat(candidate);
        if (info && !info->isDirectory()) return candidate;
    }
    return std::nullopt;
}

CleanRule appDataLeftoverRuleTemplate() {
    CleanRule rule = define("", "", "AppData Artığı", "", std::string(kHandlerFilesystem), 0, 55,
                            {false, false, false, true, true}, {});
    rule.paths = List<std::string>();
    return rule;
}

Result<std::vector<CleanRule>> buildRules(const os::Os& os) {
    const auto resolved = resolvePlatformPaths(os);
    if (!resolved) return std::unexpected(resolved.error());
    const PlatformPaths& p = *resolved;
    const std::string& local = p.localAppData;
    const std::string& roaming = p.roamingAppData;
    const std::string userTemp = join({local, "Temp"});

    std::vector<CleanRule> definitions;
    const auto add = [&](CleanRule rule) { definitions.push_back(std::move(rule)); };
    add(define("user_temp", "Kullanıcı Temp", "Sistem", "En az 24 saat önce oluşturulmuş kullanıcı geçici dosyaları.",
               "", 24, 10, {true, true, false, true, true}, {userTemp}));
    add(define("windows_temp", "Windows Temp", "Sistem", "En az 24 saat önce oluşturulmuş Windows geçici dosyaları.",
               "", 24, 28, {false, true, true, false, true}, {join({p.windowsDir, "Temp"})}));
    add(define("crash_dumps", "Uygulama Çökme Dökümleri", "Sistem",
               "En az 7 günlük kullanıcı uygulaması çökme dökümleri.", "", 168, 22, {false, true, false, true, true},
               {join({local, "CrashDumps"})}));
    add(define("directx_shader", "DirectX Shader Cache", "Sistem", "DirectX shader önbelleği.", "", 0, 15,
               {true, true, false, true, true}, {join({local, "D3DSCache"})}));
    add(define("delivery_optimization", "Delivery Optimization", "Sistem",
               "Windows'un resmi Delivery Optimization cmdlet'i ile temizlenir.",
               std::string(kHandlerDeliveryOptimization), 0, 35, {false, true, true, false, true},
               {join({p.windowsDir,
                      R"(ServiceProfiles\NetworkService\AppData\Local\Microsoft\Windows\DeliveryOptimization\Cache)"})}));
    add(define("windows_update_download", "Windows Update İndirme Cache'i", "Sistem",
               "En az 3 günlük tamamlanmamış/eski güncelleme indirmeleri; kilitli dosyalar atlanır.", "", 72, 48,
               {false, false, true, false, true}, {join({p.windowsDir, R"(SoftwareDistribution\Download)"})}));
    {
        CleanRule recycle = define("recycle_bin", "Geri Dönüşüm Kutusu", "Sistem",
                                   "Tüm sürücülerdeki Geri Dönüşüm Kutusu öğelerini Windows Shell API ile kalıcı siler.",
                                   std::string(kHandlerRecycleBin), 0, 55, {false, false, false, false, true}, {});
        recycle.paths = List<std::string>();
        add(std::move(recycle));
    }
    add(define("wer_user_archives", "Kullanıcı Hata Raporu Arşivleri", "Sistem",
               "En az 7 günlük, kullanıcı profiline ait arşivlenmiş Windows hata raporları.", "", 168, 24,
               {false, true, false, true, true}, {join({local, R"(Microsoft\Windows\WER\ReportArchive)"})}));
    add(define("wer_system_archives", "Sistem Hata Raporu Arşivleri", "Sistem",
               "En az 7 günlük, ProgramData altında arşivlenmiş Windows hata raporları.", "", 168, 32,
               {false, true, true, false, true}, {join({p.programData, R"(Microsoft\Windows\WER\ReportArchive)"})}));
    add(define("windows_minidumps", "Windows Minidump Arşivi", "Sistem", "En az 7 günlük sistem çökme tanılama dosyaları.",
               "", 168, 45, {false, false, true, false, true}, {join({p.windowsDir, "Minidump"})}));
    add(define("taskmanager_live_dumps", "Task Manager Canlı Dökümleri", "Sistem",
               "En az 7 günlük Task Manager canlı kernel dökümleri.", "", 168, 38, {false, false, false, true, true},
               {join({local, R"(Microsoft\Windows\TaskManager\LiveKernelDumps)"})}));
    {
        const std::string explorer = join({local, R"(Microsoft\Windows\Explorer)"});
        add(define("thumbnail_icon_cache", "Küçük Resim ve Simge Cache'i", "Sistem",
                   "Dosya Gezgini tarafından yeniden oluşturulabilen thumbnail ve icon cache dosyaları.", "", 0, 18,
                   {false, true, false, true, true},
                   existingGlobPaths(os, {join({explorer, "thumbcache_*.db"}), join({explorer, "iconcache_*.db"})})));
    }
    for (CleanRule& rule : chromiumRules(os, local)) add(std::move(rule));
    for (const std::string& profile : subdirectoryNames(os, join({local, R"(Mozilla\Firefox\Profiles)"}))) {
        const std::string folder = join({local, R"(Mozilla\Firefox\Profiles)", profile});
        add(define("firefox_cache_" + profile, "Firefox Cache: " + profile, "Tarayıcı",
                   "Firefox cache2 ve startupCache hedefleri.", "", 0, 5, kBrowserFlags,
                   {join({folder, "cache2"}), join({folder, "startupCache"})}));
    }
    add(define("nvidia_shader", "NVIDIA Shader Cache", "Uygulama", "NVIDIA grafik sürücüsü önbelleği.", "", 0, 15,
               {true, true, false, true, true},
               {join({local, R"(NVIDIA\GLCache)"}), join({local, R"(NVIDIA Corporation\NV_Cache)"})}));
    add(define("amd_shader", "AMD Shader Cache", "Uygulama", "AMD grafik sürücüsü önbelleği.", "", 0, 15,
               {true, true, false, true, true}, {join({local, R"(AMD\DxCache)"})}));
    add(define("discord_cache", "Discord Cache", "Uygulama", "Discord cache ve GPU cache.", "", 0, 10,
               {true, true, false, true, true},
               {join({roaming, R"(discord\Cache)"}), join({roaming, R"(discord\Code Cache)"}),
                join({roaming, R"(discord\GPUCache)"})}));
    add(define("teams_classic_cache", "Microsoft Teams Classic Cache", "Uygulama",
               "Teams kapatıldıktan sonra yeniden oluşturulabilen dar kapsamlı cache klasörleri.", "", 0, 20,
               {false, true, false, true, true},
               {join({roaming, R"(Microsoft\Teams\Cache)"}), join({roaming, R"(Microsoft\Teams\Code Cache)"}),
                join({roaming, R"(Microsoft\Teams\GPUCache)"})}));
    add(define("epic_launcher_cache", "Epic Games Launcher Web Cache", "Uygulama",
               "Epic Games Launcher kapatıldıktan sonra yeniden oluşturulan webcache klasörleri.", "", 0, 18,
               {false, true, false, true, true},
               existingGlobPaths(os, {join({local, R"(EpicGamesLauncher\Saved\webcache*)"})})));
    add(define("spotify_cache", "Spotify Depolama Cache'i", "Uygulama",
               "Spotify yerel depolaması; çevrimdışı içeriklerin yeniden indirilmesi gerekebilir.", "", 0, 32,
               {false, false, false, true, true}, {join({local, R"(Spotify\Storage)"})}));
    const std::string command(kHandlerCommand);
    add(commandRule(define("npm_cache", "NPM Cache", "Geliştirici",
                           "npm cache clean --force ile npm'in kendi cache sağlayıcısı kullanılır.", command, 0, 18,
                           {false, true, false, false, true}, {join({local, "npm-cache"})}),
                    "npm.cmd", {"cache", "clean", "--force"}));
    add(commandRule(define("pip_cache", "PIP Cache", "Geliştirici",
                           "py -m pip cache purge ile pip'in kendi cache sağlayıcısı kullanılır.", command, 0, 12,
                           {false, true, false, false, true}, {join({local, R"(pip\Cache)"})}),
                    "py.exe", {"-m", "pip", "cache", "purge"}));
    add(commandRule(define("go_build_cache", "Go Build Cache", "Geliştirici",
                           "go clean -cache ile Go'nun kendi derleme cache sağlayıcısı kullanılır.", command, 0, 15,
                           {false, true, false, false, true}, {join({local, "go-build"})}),
                    "go.exe", {"clean", "-cache"}));
    add(commandRule(define("go_module_cache", "Go Module Cache", "Geliştirici",
                           "go clean -modcache ile indirilen tüm Go modülleri silinir; yeniden indirme gerekir.",
                           command, 0, 38, {false, false, false, false, true},
                           {trustedGoModCachePath(os, p.userProfile)}),
                    "go.exe", {"clean", "-modcache"}));
    add(define("nuget_http_cache", "NuGet HTTP Cache", "Geliştirici", "İndirilen NuGet paket HTTP önbelleği temizlenir.",
               "", 0, 18, {false, true, false, true, true}, {join({local, R"(NuGet\v3-cache)"})}));
    add(define("nuget_temp_cache", "NuGet Geçici Cache", "Geliştirici",
               "NuGet geçici çalışma ve scratch dosyaları temizlenir.", "", 0, 20, {false, true, false, true, true},
               existingGlobPaths(os, {join({userTemp, "NuGetScratch*"})})));

    std::vector<CleanRule> catalog;
    for (CleanRule& rule : definitions) {
        if (rule.handler.empty()) rule.handler = kHandlerFilesystem;
        if (rule.handler != kHandlerRecycleBin) {
            if (rule.handler == kHandlerCommand) {
                const auto resolvedCommand = findExecutableOnPath(os, rule.command);
                if (!resolvedCommand) continue;
                rule.command = *resolvedCommand;
            }
            std::vector<std::string> existing = existingPaths(os, rule.paths.items());
            if (existing.empty()) continue;
            rule.paths = List<std::string>(std::move(existing));
        }
        catalog.push_back(std::move(rule));
    }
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
