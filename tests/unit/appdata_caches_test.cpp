#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "appdata/folder_scan.h"
#include "appdata/known_caches.h"
#include "catalog/rules.h"
#include "fake_tree.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;

const std::string kLocal = R"(C:\Users\Test\AppData\Local)";
const std::string kRoaming = R"(C:\Users\Test\AppData\Roaming)";
const std::string kLocalLow = R"(C:\Users\Test\AppData\LocalLow)";

// n empty files in one folder, made straight on the host for speed.
void plantEmptyFiles(const FakeMachine& m, const std::string& folder, int n) {
    const auto host = m.host(folder);
    std::filesystem::create_directories(host);
    for (int i = 0; i < n; ++i) {
        const std::string name = (host / ("f" + std::to_string(i))).string();
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

// Sets every folder's time under (and at) path to age before the fake
// clock's now, so that only file times decide the latest change.
void ageFolders(const FakeMachine& m, const std::string& path, std::chrono::hours age) {
    const auto when = std::chrono::duration_cast<std::chrono::nanoseconds>((m.os.now() - age).time_since_epoch());
    const timespec times[2] = {{when.count() / 1'000'000'000, when.count() % 1'000'000'000},
                               {when.count() / 1'000'000'000, when.count() % 1'000'000'000}};
    const auto host = m.host(path);
    ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(host)) {
        if (entry.is_directory() && !entry.is_symlink()) ::utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    }
}

// Puts the fake machine of one test in memory-backed storage, where
// hundreds of thousands of files are quick to make and remove.
class MemoryBackedTemp {
public:
    MemoryBackedTemp() {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    }
    ~MemoryBackedTemp() {
        if (saved_) {
            ::setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST(SensitiveAppDataMarker, NamesAsFound) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Cookies", "Cookies"},         {"LOCAL STORAGE", "LOCAL STORAGE"}, {" Saved Games ", " Saved Games "},
        {"Login Data", "Login Data"},   {"userdata", "userdata"},           {"Configuration", "Configuration"},
        {"IndexedDB", "IndexedDB"},     {"Cache", ""},                      {"Cookies-journal", ""},
        {"LocalStorage", ""},           {"", ""},                           {"SETTİNGS", "SETTİNGS"},
        {"\u212AEYSTORE", "\u212AEYSTORE"}, {"\tHistory\n", "\tHistory\n"},   {"configurationsss", ""},
        {"   ", ""},                    {"db", ""},                         {"Databases\xff", ""},
    };
    for (const auto& [name, marker] : cases) EXPECT_EQ(sensitiveAppDataMarker(name), marker) << name;
}

TEST(AppDataFolderScan, MeasuresTreeAndMarkers) {
    FakeMachine m;
    const std::string root = kLocal + R"(\Vendor\App)";
    m.file(root + R"(\a.bin)", 100, 48h);
    m.file(root + R"(\Cache\b.bin)", 50, 10h);
    m.file(root + R"(\Cookies)", 7, 72h);
    m.file(root + R"(\Profile 1\History\h.db)", 3, 30 * 24h);
    m.folder(root + R"(\cookies)");
    m.file(R"(C:\Elsewhere\big.bin)", 5000, 1h);
    m.link(root + R"(\Linked)", R"(C:\Elsewhere)");
    // A link is never a marker, whatever its name.
    m.link(root + R"(\Saved Games)", R"(C:\Elsewhere)");
    ageFolders(m, root, 400h);

    const AppDataFolderScan scan = scanAppDataFolder(m.os, m.os, {}, root, {});
    EXPECT_TRUE(scan.complete);
    EXPECT_TRUE(scan.warnings.empty());
    EXPECT_EQ(scan.fileCount, 4);
    EXPECT_EQ(scan.totalBytes, 160);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(m.os.now() - scan.latestModified), 10h);
    // Name order: "Cookies" (file) before "cookies" (folder); "History" below a profile.
    EXPECT_EQ(scan.markers, (std::vector<std::string>{"Cookies", "History", "cookies"}));
}

TEST(AppDataFolderScan, StartsAndStops) {
    FakeMachine m;
    const std::string root = kRoaming + R"(\Tool)";
    m.file(root + R"(\x.bin)", 10);
    m.file(root + R"(\sub\y.bin)", 20);

    // A deadline already passed stops at the first entry.
    AppDataFolderScan scan = scanAppDataFolder(m.os, m.os, {}, root, m.os.now() - 1s);
    EXPECT_FALSE(scan.complete);
    EXPECT_EQ(scan.fileCount, 0);
    EXPECT_EQ(scan.warnings,
              std::vector<std::string>{"4s klasör süre sınırında tarama durduruldu; boyut kısmi olabilir."});

    // A later deadline than four seconds changes nothing.
    scan = scanAppDataFolder(m.os, m.os, {}, root, m.os.now() + 1h);
    EXPECT_TRUE(scan.complete);
    EXPECT_EQ(scan.fileCount, 2);

    CancellationSource cancel;
    cancel.cancel();
    scan = scanAppDataFolder(m.os, m.os, cancel.token(), root, {});
    EXPECT_FALSE(scan.complete);
    EXPECT_EQ(scan.warnings,
              (std::vector<std::string>{"işlem iptal edildi", "AppData analizi kullanıcı tarafından iptal edildi."}));

    // An unreadable folder inside: incomplete, its error as a warning, the rest counted.
    m.os.denyAccess(root + R"(\sub)");
    scan = scanAppDataFolder(m.os, m.os, {}, root, {});
    EXPECT_FALSE(scan.complete);
    EXPECT_EQ(scan.fileCount, 1);
    EXPECT_EQ(scan.warnings, std::vector<std::string>{"Permission denied"});

    // A starting point that is a link counts nothing and is not an error.
    m.link(kRoaming + R"(\ToolLink)", root);
    scan = scanAppDataFolder(m.os, m.os, {}, kRoaming + R"(\ToolLink)", {});
    EXPECT_TRUE(scan.complete);
    EXPECT_EQ(scan.fileCount, 0);

    scan = scanAppDataFolder(m.os, m.os, {}, kRoaming + R"(\Gone)", {});
    EXPECT_FALSE(scan.complete);
    EXPECT_EQ(scan.fileCount, 0);
    EXPECT_EQ(scan.warnings.size(), 1u);
}

CleanRule cacheRule(std::string key, std::string name, std::vector<std::string> paths) {
    CleanRule rule;
    rule.key = std::move(key);
    rule.name = std::move(name);
    rule.paths = std::move(paths);
    rule.handler = RuleHandler::Filesystem;
    rule.reversible = true;
    return rule;
}

struct CacheView {
    std::string name;
    std::string path;
    std::string scope;
    std::string classification;
    bool selectable;
    bool operator==(const CacheView&) const = default;
};

std::vector<CacheView> views(const KnownCacheInventory& inventory) {
    std::vector<CacheView> out;
    for (const auto& item : inventory.items) {
        out.push_back({item.name, item.path, item.scope, std::string(recordText(item.classification)), item.selectable});
        EXPECT_EQ(item.deletionAllowed, item.selectable);
        EXPECT_EQ(item.recommendedAction, item.selectable ? AppDataAction::DeleteCache : AppDataAction::None);
        EXPECT_TRUE(item.id.starts_with("appdata-item-")) << item.id;
        EXPECT_EQ(item.confidence, 100);
        EXPECT_EQ(item.reasons.size(), 1u);
    }
    return out;
}

void PrintTo(const CacheView& v, std::ostream* os) {
    *os << "{" << v.name << ", " << v.path << ", " << v.scope << ", " << v.classification << ", " << v.selectable << "}";
}

TEST(KnownAppDataCaches, WhichRulesAndPathsBecomeItems) {
    FakeMachine m;
    const std::string chrome = kLocal + R"(\Google\Chrome\User Data\Default\Cache)";
    const std::string shader = kLocal + R"(\D3DSCache)";
    const std::string nvidia = kLocalLow + R"(\NVIDIA\PerDriverVersion\DXCache)";
    const std::string discord = kRoaming + R"(\discord\Cache)";
    m.file(chrome + R"(\data_1)", 1000, 50h);
    m.file(chrome + R"(\index)", 24, 2h);
    m.file(shader + R"(\s.bin)", 10);
    m.file(nvidia + R"(\n.bin)", 10);
    m.file(discord + R"(\d.bin)", 10);
    m.folder(kLocal + R"(\Empty\Cache)");
    m.file(R"(C:\ProgramData\Chrome\c.bin)", 10);
    ageFolders(m, kLocal, 400h);
    ageFolders(m, kRoaming, 400h);

    CleanRule aged = cacheRule("edge_cache", "Aged", {discord});
    aged.minAgeHours = 24;
    CleanRule admin = cacheRule("brave_cache", "Admin", {discord});
    admin.requiresAdmin = true;
    CleanRule irreversible = cacheRule("vivaldi_cache", "Irreversible", {discord});
    irreversible.reversible = false;
    CleanRule command = cacheRule("amd_shader", "Command", {discord});
    command.handler = RuleHandler::Command;
    const std::vector<CleanRule> rules = {
        aged,
        admin,
        irreversible,
        command,
        cacheRule("user_temp", "Not safe", {discord}),
        cacheRule("Chrome_cache", "Wrong case", {discord}),
        cacheRule("chrome_cache", "Google Chrome önbelleği",
                  {chrome, chrome + R"(\)", R"(C:\ProgramData\Chrome)", kLocal + R"(\Empty\Cache)", kLocal + R"(\Missing)"}),
        cacheRule("directx_shader", "DirectX gölgelendirici önbelleği", {shader}),
        cacheRule("nvidia_shader", "NVIDIA Shader", {nvidia}),
        cacheRule("discord_cache", "Discord önbelleği", {discord}),
        // A path listed again by a later rule is scanned once only.
        cacheRule("chromium_cache", "Chromium önbelleği", {chrome}),
    };
    KnownCacheInventory inventory = inventoryKnownAppDataCaches(m.os, {}, rules, {}, {});
    EXPECT_TRUE(inventory.warnings.empty());
    EXPECT_EQ(views(inventory), (std::vector<CacheView>{
                                    {"Google Chrome önbelleği", chrome, "Local", "safe_cache", true},
                                    {"DirectX gölgelendirici önbelleği", shader, "Local", "safe_cache", true},
                                    {"NVIDIA Shader", nvidia, "LocalLow", "safe_cache", true},
                                    {"Discord önbelleği", discord, "Roaming", "safe_cache", true},
                                }));
    const AppDataInventoryItem& item = inventory.items[0];
    EXPECT_EQ(item.sizeBytes, 1024);
    EXPECT_EQ(item.fileCount, 2);
    EXPECT_TRUE(item.scanComplete);
    EXPECT_EQ(item.ageDays, 0);
    EXPECT_EQ(item.ruleKey, "chrome_cache");
    EXPECT_EQ(item.lastModified, os::localTimestamp(m.os, m.os.now() - 2h));
    EXPECT_TRUE(item.matchedSoftware.isSet());
    EXPECT_EQ(item.reasons[0], "Backend kataloğundaki uygulamaya özel, yeniden oluşturulabilir cache yoluyla tam eşleşme bulundu.");

    // The owners run: browser and chat caches are active, shader caches never.
    inventory = inventoryKnownAppDataCaches(m.os, {}, rules, {"chrome", "discord", "nvidia", "msedge"}, {});
    EXPECT_EQ(views(inventory), (std::vector<CacheView>{
                                    {"Google Chrome önbelleği", chrome, "Local", "cache_active", false},
                                    {"DirectX gölgelendirici önbelleği", shader, "Local", "safe_cache", true},
                                    {"NVIDIA Shader", nvidia, "LocalLow", "safe_cache", true},
                                    {"Discord önbelleği", discord, "Roaming", "cache_active", false},
                                }));
    EXPECT_EQ(inventory.items[0].reasons[0],
              "Doğrulanmış cache yolu, ancak ilgili uygulama çalıştığı için temizlik seçimi kapalı.");

    CancellationSource cancel;
    cancel.cancel();
    inventory = inventoryKnownAppDataCaches(m.os, cancel.token(), rules, {}, {});
    EXPECT_TRUE(inventory.items.empty());
    EXPECT_EQ(inventory.warnings, std::vector<std::string>{"AppData analizi kullanıcı tarafından iptal edildi."});
}

TEST(KnownAppDataCaches, LinksOnTheWay) {
    FakeMachine m;
    m.file(R"(C:\Target\Cache\f.bin)", 10);
    // The cache path itself is a link: passed over without a word.
    m.link(kLocal + R"(\Discord\Cache)", R"(C:\Target\Cache)");
    // A folder above the cache path is a link: warned, with the rule's name.
    m.link(kRoaming + R"(\Linked)", R"(C:\Target)");
    const std::vector<CleanRule> rules = {
        cacheRule("discord_cache", "Discord önbelleği", {kLocal + R"(\Discord\Cache)"}),
        cacheRule("teams_classic_cache", "Teams Cache", {kRoaming + R"(\Linked\Cache)"}),
    };
    const KnownCacheInventory inventory = inventoryKnownAppDataCaches(m.os, {}, rules, {}, {});
    EXPECT_TRUE(inventory.items.empty());
    ASSERT_EQ(inventory.warnings.size(), 1u);
    EXPECT_EQ(inventory.warnings[0], "Teams Cache: reparse point: " + kRoaming + R"(\Linked)");
}

TEST(KnownAppDataCaches, FileLimitMakesThePartialItem) {
    const MemoryBackedTemp memory;
    FakeMachine m;
    const std::string cache = kLocal + R"(\Epic\Cache)";
    for (int part = 0; part < 6; ++part) plantEmptyFiles(m, cache + "\\p" + std::to_string(part), 100000);
    const KnownCacheInventory inventory = inventoryKnownAppDataCaches(
        m.os, {}, {cacheRule("epic_launcher_cache", "Epic Games Launcher Cache", {cache})}, {}, {});
    ASSERT_EQ(inventory.items.size(), 1u);
    EXPECT_EQ(inventory.items[0].fileCount, 500000);
    EXPECT_FALSE(inventory.items[0].scanComplete);
    EXPECT_EQ(inventory.items[0].classification, AppDataClassification::CachePartial);
    EXPECT_FALSE(inventory.items[0].selectable);
    EXPECT_EQ(inventory.items[0].reasons[0],
              "Doğrulanmış cache yolu, ancak tarama tamamlanmadığı için temizlik seçimi kapalı.");
    EXPECT_EQ(inventory.warnings, std::vector<std::string>{"Epic Games Launcher Cache: 500000 dosyalık güvenlik "
                                                           "sınırında tarama durduruldu; boyut kısmi olabilir."});
}

TEST(AppDataCacheOwners, ByKey) {
    const RunningApplicationSet running = {"chrome", "msteams", "epicgameslauncher", "firefox"};
    const std::pair<std::string_view, bool> cases[] = {
        {"chrome_cache", true},          {"chrome_canary_cache", true}, {"edge_cache", false},
        {"firefox_cache_default", true}, {"teams_classic_cache", true}, {"epic_launcher_cache", true},
        {"chromium_cache", false},       {"directx_shader", false},     {"thumbnail_icon_cache", false},
    };
    for (const auto& [key, runs] : cases) EXPECT_EQ(appDataCacheOwnerRunning(key, running), runs) << key;
    EXPECT_FALSE(appDataCacheOwnerRunning("directx_shader", {"directx", "d3d", "dxcache"}));
}

TEST(AppDataScope, ByRoot) {
    FakeMachine m;
    const std::pair<std::string, std::string_view> cases[] = {
        {kLocal, "Local"},
        {kLocal + R"(\X\Y)", "Local"},
        {R"(c:\users\test\appdata\local\x)", "Local"},
        {kLocalLow + R"(\X)", "LocalLow"},
        {kRoaming + R"(\X)", "Roaming"},
        {R"(C:\Users\Test\AppData\LocalX)", "AppData"},
        {R"(C:\ProgramData\X)", "AppData"},
    };
    for (const auto& [path, scope] : cases) EXPECT_EQ(appDataScopeForPath(m.os, path), scope) << path;
    m.os.setKnownFolder(os::KnownFolder::LocalAppData, std::unexpected(Error("yok")));
    EXPECT_EQ(appDataScopeForPath(m.os, kRoaming + R"(\X)"), "AppData");
}

TEST(TrustedAppDataCacheRule, Outcomes) {
    FakeMachine m;
    const std::string chrome = kLocal + R"(\Google\Chrome\User Data\Default\Cache)";
    CleanRule unsafeCopy = cacheRule("chrome_cache", "Admin copy", {chrome});
    unsafeCopy.requiresAdmin = true;
    const std::vector<CleanRule> rules = {
        unsafeCopy,
        cacheRule("chrome_cache", "Google Chrome önbelleği", {kLocal + R"(\Google\Chrome\User Data\Other\Cache)", chrome + R"(\)"}),
        cacheRule("discord_cache", "Discord önbelleği", {R"(C:\ProgramData\discord\Cache)"}),
        cacheRule("directx_shader", "Shader", {kLocal}),
    };
    const auto trusted = trustedAppDataCacheRule(m.os, "chrome_cache", R"(c:\users\test\appdata\local\google\chrome\user data\default\cache)", rules);
    ASSERT_TRUE(trusted) << trusted.error().text();
    EXPECT_EQ(trusted->name, "Google Chrome önbelleği");
    EXPECT_EQ(trusted->paths, (List<std::string>{chrome}));

    const std::tuple<std::string_view, std::string, std::string_view> refused[] = {
        {"user_temp", chrome, "cache kuralı güvenilir AppData kataloğunda değil"},
        {"chrome_cache", kLocal + R"(\Google\Chrome\User Data\Gone\Cache)", "cache yolu güncel backend kataloğunda bulunamadı"},
        {"brave_cache", chrome, "cache yolu güncel backend kataloğunda bulunamadı"},
        {"discord_cache", R"(C:\ProgramData\discord\Cache)", "cache yolu güvenilir AppData kökü dışında"},
        // A trusted root itself is not strictly below one.
        {"directx_shader", kLocal, "cache yolu güvenilir AppData kökü dışında"},
    };
    for (const auto& [key, path, message] : refused) {
        const auto result = trustedAppDataCacheRule(m.os, key, path, rules);
        ASSERT_FALSE(result) << key;
        EXPECT_EQ(result.error().text(), message) << key;
    }
}

TEST(AppDataCleanupRules, SnapshotOrFreshCatalog) {
    FakeMachine m;
    const std::vector<CleanRule> snapshot = {cacheRule("chrome_cache", "x", {})};
    EXPECT_EQ(appDataCleanupRules(m.os, snapshot).value(), snapshot);
    const auto built = appDataCleanupRules(m.os, {});
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_FALSE(built->empty());
    m.os.setKnownFolder(os::KnownFolder::LocalAppData, std::unexpected(Error("klasör yok")));
    const auto failed = appDataCleanupRules(m.os, {});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text().starts_with("AppData cache kataloğu hazırlanamadı: ")) << failed.error().text();
}

}  // namespace
}  // namespace tidora
