#include "catalog/rules.h"

#include <algorithm>
#include <set>

#include "catalog/chromium_discovery.h"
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
    return rule;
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

    std::vector<CleanRule> definitions;
    const auto add = [&](Definition definition) { definitions.push_back(ruleFrom(std::move(definition))); };
    add({
        .key = "user_temp",
        .name = "Kullanıcı Temp",
        .category = "Sistem",
        .description = "En az 24 saat önce oluşturulmuş kullanıcı geçici dosyaları.",
        .minAgeHours = 24,
        .risk = 10,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {userTemp}});
    add({
        .key = "windows_temp",
        .name = "Windows Temp",
        .category = "Sistem",
        .description = "En az 24 saat önce oluşturulmuş Windows geçici dosyaları.",
        .minAgeHours = 24,
        .risk = 28,
        .defaultAggressive = true,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, "Temp"})}});
    add({
        .key = "crash_dumps",
        .name = "Uygulama Çökme Dökümleri",
        .category = "Sistem",
        .description = "En az 7 günlük kullanıcı uygulaması çökme dökümleri.",
        .minAgeHours = 168,
        .risk = 22,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, "CrashDumps"})}});
    add({
        .key = "directx_shader",
        .name = "DirectX Shader Cache",
        .category = "Sistem",
        .description = "DirectX shader önbelleği.",
        .risk = 15,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, "D3DSCache"})}});
    add({
        .key = "delivery_optimization",
        .name = "Delivery Optimization",
        .category = "Sistem",
        .description = "Windows'un resmi Delivery Optimization cmdlet'i ile temizlenir.",
        .handler = RuleHandler::DeliveryOptimization,
        .risk = 35,
        .defaultAggressive = true,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir,
                        R"(ServiceProfiles\NetworkService\AppData\Local\Microsoft\Windows\DeliveryOptimization\Cache)"})}});
    add({
        .key = "windows_update_download",
        .name = "Windows Update İndirme Cache'i",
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
        .description = "Tüm sürücülerdeki Geri Dönüşüm Kutusu öğelerini Windows Shell API ile kalıcı siler.",
        .handler = RuleHandler::RecycleBin,
        .risk = 55});
    add({
        .key = "wer_user_archives",
        .name = "Kullanıcı Hata Raporu Arşivleri",
        .category = "Sistem",
        .description = "En az 7 günlük, kullanıcı profiline ait arşivlenmiş Windows hata raporları.",
        .minAgeHours = 168,
        .risk = 24,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(Microsoft\Windows\WER\ReportArchive)"})}});
    add({
        .key = "wer_system_archives",
        .name = "Sistem Hata Raporu Arşivleri",
        .category = "Sistem",
        .description = "En az 7 günlük, ProgramData altında arşivlenmiş Windows hata raporları.",
        .minAgeHours = 168,
        .risk = 32,
        .defaultAggressive = true,
        .requiresAdmin = true,
        .paths = {join({p.programData, R"(Microsoft\Windows\WER\ReportArchive)"})}});
    add({
        .key = "windows_minidumps",
        .name = "Windows Minidump Arşivi",
        .category = "Sistem",
        .description = "En az 7 günlük sistem çökme tanılama dosyaları.",
        .minAgeHours = 168,
        .risk = 45,
        .requiresAdmin = true,
        .paths = {join({p.windowsDir, "Minidump"})}});
    add({
        .key = "taskmanager_live_dumps",
        .name = "Task Manager Canlı Dökümleri",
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
            .name = "Küçük Resim ve Simge Cache'i",
            .category = "Sistem",
            .description = "Dosya Gezgini tarafından yeniden oluşturulabilen thumbnail ve icon cache dosyaları.",
            .risk = 18,
            .defaultAggressive = true,
            .reversible = true,
            .paths = existingGlobPaths(os, {join({explorer, "thumbcache_*.db"}), join({explorer, "iconcache_*.db"})})});
    }
    for (CleanRule& rule : chromiumRules(os, local)) definitions.push_back(std::move(rule));
    for (const std::string& profile : subdirectoryNames(os, join({local, R"(Mozilla\Firefox\Profiles)"}))) {
        const std::string folder = join({local, R"(Mozilla\Firefox\Profiles)", profile});
        add({
            .key = "firefox_cache_" + profile,
            .name = "Firefox Cache: " + profile,
            .category = "Tarayıcı",
            .description = "Firefox cache2 ve startupCache hedefleri.",
            .risk = 5,
            .defaultSafe = true,
            .defaultAggressive = true,
            .reversible = true,
            .paths = {join({folder, "cache2"}), join({folder, "startupCache"})}});
    }
    add({
        .key = "nvidia_shader",
        .name = "NVIDIA Shader Cache",
        .category = "Uygulama",
        .description = "NVIDIA grafik sürücüsü önbelleği.",
        .risk = 15,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(NVIDIA\GLCache)"}), join({local, R"(NVIDIA Corporation\NV_Cache)"})}});
    add({
        .key = "amd_shader",
        .name = "AMD Shader Cache",
        .category = "Uygulama",
        .description = "AMD grafik sürücüsü önbelleği.",
        .risk = 15,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(AMD\DxCache)"})}});
    add({
        .key = "discord_cache",
        .name = "Discord Cache",
        .category = "Uygulama",
        .description = "Discord cache ve GPU cache.",
        .risk = 10,
        .defaultSafe = true,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({roaming, R"(discord\Cache)"}), join({roaming, R"(discord\Code Cache)"}),
                  join({roaming, R"(discord\GPUCache)"})}});
    add({
        .key = "teams_classic_cache",
        .name = "Microsoft Teams Classic Cache",
        .category = "Uygulama",
        .description = "Teams kapatıldıktan sonra yeniden oluşturulabilen dar kapsamlı cache klasörleri.",
        .risk = 20,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({roaming, R"(Microsoft\Teams\Cache)"}), join({roaming, R"(Microsoft\Teams\Code Cache)"}),
                  join({roaming, R"(Microsoft\Teams\GPUCache)"})}});
    add({
        .key = "epic_launcher_cache",
        .name = "Epic Games Launcher Web Cache",
        .category = "Uygulama",
        .description = "Epic Games Launcher kapatıldıktan sonra yeniden oluşturulan webcache klasörleri.",
        .risk = 18,
        .defaultAggressive = true,
        .reversible = true,
        .paths = existingGlobPaths(os, {join({local, R"(EpicGamesLauncher\Saved\webcache*)"})})});
    add({
        .key = "spotify_cache",
        .name = "Spotify Depolama Cache'i",
        .category = "Uygulama",
        .description = "Spotify yerel depolaması; çevrimdışı içeriklerin yeniden indirilmesi gerekebilir.",
        .risk = 32,
        .reversible = true,
        .paths = {join({local, R"(Spotify\Storage)"})}});
    add({
        .key = "npm_cache",
        .name = "NPM Cache",
        .category = "Geliştirici",
        .description = "npm cache clean --force ile npm'in kendi cache sağlayıcısı kullanılır.",
        .handler = RuleHandler::Command,
        .risk = 18,
        .defaultAggressive = true,
        .paths = {join({local, "npm-cache"})},
        .command = "npm.cmd",
        .commandArgs = {"cache", "clean", "--force"}});
    add({
        .key = "pip_cache",
        .name = "PIP Cache",
        .category = "Geliştirici",
        .description = "py -m pip cache purge ile pip'in kendi cache sağlayıcısı kullanılır.",
        .handler = RuleHandler::Command,
        .risk = 12,
        .defaultAggressive = true,
        .paths = {join({local, R"(pip\Cache)"})},
        .command = "py.exe",
        .commandArgs = {"-m", "pip", "cache", "purge"}});
    add({
        .key = "go_build_cache",
        .name = "Go Build Cache",
        .category = "Geliştirici",
        .description = "go clean -cache ile Go'nun kendi derleme cache sağlayıcısı kullanılır.",
        .handler = RuleHandler::Command,
        .risk = 15,
        .defaultAggressive = true,
        .paths = {join({local, "go-build"})},
        .command = "go.exe",
        .commandArgs = {"clean", "-cache"}});
    add({
        .key = "go_module_cache",
        .name = "Go Module Cache",
        .category = "Geliştirici",
        .description = "go clean -modcache ile indirilen tüm Go modülleri silinir; yeniden indirme gerekir.",
        .handler = RuleHandler::Command,
        .risk = 38,
        .paths = {trustedGoModCachePath(os, p.userProfile)},
        .command = "go.exe",
        .commandArgs = {"clean", "-modcache"}});
    add({
        .key = "nuget_http_cache",
        .name = "NuGet HTTP Cache",
        .category = "Geliştirici",
        .description = "İndirilen NuGet paket HTTP önbelleği temizlenir.",
        .risk = 18,
        .defaultAggressive = true,
        .reversible = true,
        .paths = {join({local, R"(NuGet\v3-cache)"})}});
    add({
        .key = "nuget_temp_cache",
        .name = "NuGet Geçici Cache",
        .category = "Geliştirici",
        .description = "NuGet geçici çalışma ve scratch dosyaları temizlenir.",
        .risk = 20,
        .defaultAggressive = true,
        .reversible = true,
        .paths = existingGlobPaths(os, {join({userTemp, "NuGetScratch*"})})});

    std::vector<CleanRule> catalog;
    for (CleanRule& rule : definitions) {
        if (rule.handler != RuleHandler::RecycleBin) {
            if (rule.handler == RuleHandler::Command) {
                const auto resolvedCommand = findExecutableOnPath(os, os, rule.command);
                if (!resolvedCommand) continue;
                rule.command = *resolvedCommand;
            }
            std::vector<std::string> existing = existingPaths(os, rule.paths.items());
            if (existing.empty()) continue;
            rule.paths = List<std::string>(std::move(existing));
        }
        catalog.push_back(std::move(rule));
    }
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
