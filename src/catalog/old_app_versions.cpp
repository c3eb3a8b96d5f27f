#include "catalog/old_app_versions.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "common/case_folding.h"
#include "common/text.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

using winpath::join;

constexpr std::string_view kUpdater = "Update.exe";
constexpr std::string_view kVersionPrefix = "app-";
constexpr std::string_view kPackageList = "RELEASES";
// A list of releases is a few lines per version; anything larger is no list.
constexpr std::size_t kMaxPackageListBytes = 1 << 20;

// A version as the folders and packages spell it: 1 to 4 numbers, then
// perhaps a pre-release tag ("1.2.3-beta4").
struct Version {
    std::string text;
    std::vector<std::uint64_t> numbers;
    std::string tag;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Version> parseVersion(std::string_view text) {
    Version version{std::string(text), {}, {}};
    std::size_t at = 0;
    while (true) {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        // Nine digits at most: no overflow, and no version has more.
        if (at == start || at - start > 9) return std::nullopt;
        version.numbers.push_back(std::stoull(std::string(text.substr(start, at - start))));
        if (at == text.size() || text[at] != '.') break;
        if (version.numbers.size() == 4) return std::nullopt;
        ++at;
    }
    if (at == text.size()) return version;
    if (text[at] != '-' || at + 1 == text.size()) return std::nullopt;
    version.tag = std::string(text.substr(at + 1));
    const bool plain = std::all_of(version.tag.begin(), version.tag.end(), [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
    });
    if (!plain) return std::nullopt;
    return version;
}

// Whether a is older than b, or nothing when that is not sure: the first
// number that differs decides; equal numbers as far as both go (1.2 and
// 1.2.0), or a tag beside the same numbers (1.2.3-beta and 1.2.3), do not.
std::optional<bool> older(const Version& a, const Version& b) {
    const std::size_t common = std::min(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a.numbers[i] != b.numbers[i]) return a.numbers[i] < b.numbers[i];
    }
    return std::nullopt;
}

bool plainFolder(const os::FileInfo& info) { return info.isDirectory() && !info.isLink() && !info.hasReparseAttribute(); }
bool plainFile(const os::FileInfo& info) { return !info.isDirectory() && !info.isLink() && !info.hasReparseAttribute(); }

bool endsWithFold(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalFold(text.substr(text.size() - suffix.size()), suffix);
}

// The programs directly in a folder, in name order.
std::vector<std::string> programsIn(const std::vector<os::DirectoryEntry>& entries) {
    std::vector<std::string> programs;
    for (const os::DirectoryEntry& entry : entries) {
        if (plainFile(entry.info) && endsWithFold(entry.name, ".exe")) programs.push_back(entry.name);
    }
    return programs;
}

bool holdsProgram(const std::vector<std::string>& programs, std::string_view name) {
    return std::any_of(programs.begin(), programs.end(), [&](const std::string& p) { return equalFold(p, name); });
}

Result<std::vector<os::DirectoryEntry>> sortedListing(const os::FileSystem& fs, std::string_view path) {
    auto entries = os::listDirectory(fs, path);
    if (!entries) return entries;
    std::sort(entries->begin(), entries->end(),
              [](const os::DirectoryEntry& a, const os::DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

// The version of a listed package ("App-Name-1.2.3-beta-full.nupkg"): the
// first "-<digit>" after which the rest reads as a version.
std::optional<Version> packageVersion(std::string_view file) {
    std::string_view stem;
    for (const std::string_view kind : {std::string_view("-full.nupkg"), std::string_view("-delta.nupkg")}) {
        if (endsWithFold(file, kind)) stem = file.substr(0, file.size() - kind.size());
    }
    for (std::size_t dash = stem.find('-'); dash != std::string_view::npos; dash = stem.find('-', dash + 1)) {
        if (dash + 1 < stem.size() && isDigit(stem[dash + 1])) {
            if (auto version = parseVersion(stem.substr(dash + 1))) return version;
        }
    }
    return std::nullopt;
}

// The versions the updater's list names: "<sha1> <file> <size>" a line.
Result<std::vector<Version>> listedVersions(std::string_view text) {
    std::vector<Version> versions;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trimSpace(text.substr(start, end - start));
        start = end + 1;
        // A list written with a byte-order mark.
        if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (line.empty()) continue;
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t space = line.find_first_of(" \t", at);
            const std::size_t stop = space == std::string::npos ? line.size() : space;
            if (stop > at) fields.push_back(line.substr(at, stop - at));
            at = stop + 1;
        }
        const bool hash = fields.size() == 3 && fields[0].size() == 40 &&
                          std::all_of(fields[0].begin(), fields[0].end(), [](char c) {
                              return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                          });
        const bool size = fields.size() == 3 && !fields[2].empty() && std::all_of(fields[2].begin(), fields[2].end(), isDigit);
        const auto version = hash && size ? packageVersion(fields[1]) : std::nullopt;
        if (!version) return fail("güncelleyicinin paket listesinde okunamayan satır: " + line.substr(0, 120));
        versions.push_back(*version);
    }
    return versions;
}

std::string keyPartOf(std::string_view name) {
    std::string part;
    for (const char c : name) {
        if ((c >= 'a' && c <= 'z') || isDigit(c)) part += c;
        if (c >= 'A' && c <= 'Z') part += static_cast<char>(c - 'A' + 'a');
    }
    return part.empty() ? "x" : part;
}

void addOwner(std::vector<std::string>& owners, const std::string& program) {
    if (!holdsProgram(owners, program)) owners.push_back(program);
}

}  // namespace

Result<std::optional<SelfUpdatingApp>> readSelfUpdatingApp(const os::FileSystem& fs, std::string_view root) {
    const std::optional<SelfUpdatingApp> none;
    const std::string folder = winpath::clean(root);
    const auto rootInfo = fs.lstat(folder);
    if (!rootInfo || !plainFolder(*rootInfo)) return none;
    // One lookup for most folders, which have no updater: the catalog is
    // built on every dashboard request.
    const auto updaterInfo = fs.lstat(join({folder, kUpdater}));
    if (!updaterInfo || !plainFile(*updaterInfo)) return none;
    const auto entries = sortedListing(fs, folder);
    if (!entries) return none;

    SelfUpdatingApp app;
    app.root = folder;
    bool updater = false;
    struct Found {
        Version version;
        std::string path;
    };
    std::vector<Found> versions;
    std::vector<std::string> unreadable;
    bool linkedVersion = false;
    for (const os::DirectoryEntry& entry : *entries) {
        if (equalFold(entry.name, kUpdater)) updater = plainFile(entry.info);
        // A link named so counts, wherever it leads: it makes the version in
        // use unsure.
        const bool versionFolder = (entry.info.isDirectory() || !plainFile(entry.info)) &&
                                   entry.name.size() > kVersionPrefix.size() &&
                                   equalFold(entry.name.substr(0, kVersionPrefix.size()), kVersionPrefix);
        if (!versionFolder) continue;
        if (!plainFolder(entry.info)) {
            linkedVersion = true;
        } else if (auto version = parseVersion(std::string_view(entry.name).substr(kVersionPrefix.size()))) {
            versions.push_back({std::move(*version), join({folder, entry.name})});
        } else {
            unreadable.push_back(entry.name);
        }
    }
    if (!updater || (versions.empty() && unreadable.empty() && !linkedVersion)) return none;
    if (linkedVersion) return fail("sürüm klasörlerinden biri bağlantı; kullanımdaki sürüm kesin değil");
    if (!unreadable.empty()) return fail("sürümü okunamayan sürüm klasörü: " + unreadable.front());

    // Every two versions can be ordered, or nothing is sure.
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j = i + 1; j < versions.size(); ++j) {
            if (!older(versions[i].version, versions[j].version)) {
                return fail("sıralanamayan sürümler: " + versions[i].version.text + " ve " + versions[j].version.text);
            }
        }
    }
    std::sort(versions.begin(), versions.end(),
              [](const Found& a, const Found& b) { return older(a.version, b.version).value_or(false); });
    const Found& newest = versions.back();

    // The updater's own list, when there is one, must name the newest
    // folder as the highest version it holds.
    const std::string packages = join({folder, "packages"});
    const auto packagesInfo = fs.lstat(packages);
    std::vector<os::DirectoryEntry> packageEntries;
    if (packagesInfo) {
        if (!plainFolder(*packagesInfo)) return fail("packages klasörü bağlantı; indirilen paketler kesin değil");
        auto listed = sortedListing(fs, packages);
        if (!listed) return fail("packages klasörü okunamadı: " + listed.error().text());
        packageEntries = std::move(*listed);
    }
    const auto listInfo = fs.lstat(join({packages, kPackageList}));
    if (listInfo) {
        if (!plainFile(*listInfo)) return fail("güncelleyicinin paket listesi düz bir dosya değil");
        const auto text = fs.readFile(join({packages, kPackageList}), kMaxPackageListBytes);
        if (!text) return fail("güncelleyicinin paket listesi okunamadı: " + text.error().text());
        auto listedVersionsOrError = listedVersions(*text);
        if (!listedVersionsOrError) return std::unexpected(listedVersionsOrError.error());
        const std::vector<Version>& listed = *listedVersionsOrError;
        if (listed.empty()) return fail("güncelleyicinin paket listesi boş");
        const Version* highest = &listed.front();
        for (const Version& version : listed) {
            if (version.text == highest->text) continue;
            const auto before = older(*highest, version);
            if (!before) return fail("paket listesinde sıralanamayan sürümler: " + highest->text + " ve " + version.text);
            if (*before) highest = &version;
        }
        if (!equalFold(highest->text, newest.version.text)) {
            return fail("paket listesinin son sürümü (" + highest->text + ") en yeni sürüm klasörü (" +
                        newest.version.text + ") değil");
        }
    } else if (!listInfo.error().isNotFound()) {
        return fail("güncelleyicinin paket listesi incelenemedi: " + listInfo.error().text());
    }

    // The version in use holds the application's programs.
    const auto currentEntries = sortedListing(fs, newest.path);
    if (!currentEntries) return fail("kullanımdaki sürüm klasörü okunamadı: " + currentEntries.error().text());
    const std::vector<std::string> currentPrograms = programsIn(*currentEntries);
    if (currentPrograms.empty()) return fail("kullanımdaki sürümde (" + newest.version.text + ") program yok");
    for (const std::string& program : programsIn(*entries)) {
        if (equalFold(program, kUpdater)) continue;
        if (!holdsProgram(currentPrograms, program)) {
            return fail("kullanımdaki sürümde (" + newest.version.text + ") " + program + " yok");
        }
    }
    std::vector<std::vector<std::string>> olderPrograms;
    for (std::size_t i = 0; i + 1 < versions.size(); ++i) {
        const auto listing = sortedListing(fs, versions[i].path);
        if (!listing) return fail("eski sürüm klasörü okunamadı: " + listing.error().text());
        olderPrograms.push_back(programsIn(*listing));
    }
    if (!olderPrograms.empty()) {
        for (const std::string& program : olderPrograms.front()) {
            const bool everyOlder = std::all_of(olderPrograms.begin(), olderPrograms.end(),
                                                [&](const auto& programs) { return holdsProgram(programs, program); });
            if (everyOlder && !holdsProgram(currentPrograms, program)) {
                return fail("kullanımdaki sürümde (" + newest.version.text + ") " + program + " yok");
            }
        }
    }

    app.current = newest.version.text;
    for (std::size_t i = 0; i + 1 < versions.size(); ++i) app.oldVersions.push_back(versions[i].path);
    for (const os::DirectoryEntry& entry : packageEntries) {
        if (plainFile(entry.info) && endsWithFold(entry.name, ".nupkg")) app.packages.push_back(join({packages, entry.name}));
    }
    addOwner(app.owners, std::string(kUpdater));
    for (const std::string& program : programsIn(*entries)) addOwner(app.owners, program);
    for (const std::string& program : currentPrograms) addOwner(app.owners, program);
    for (const auto& programs : olderPrograms) {
        for (const std::string& program : programs) addOwner(app.owners, program);
    }
    return std::optional<SelfUpdatingApp>(std::move(app));
}

std::vector<CleanRule> discoverOldAppVersions(const os::FileSystem& fs, const PlatformPaths& paths) {
    std::vector<CleanRule> rules;
    const auto entries = sortedListing(fs, paths.localAppData);
    if (!entries) return rules;
    std::set<std::string> keys;
    for (const os::DirectoryEntry& entry : *entries) {
        if (!plainFolder(entry.info) || equalFold(entry.name, "ZenvoraTidora")) continue;
        const auto app = readSelfUpdatingApp(fs, join({paths.localAppData, entry.name}));
        // A layout whose version in use is not sure offers nothing.
        if (!app || !*app) continue;
        std::vector<std::string> targets = (*app)->oldVersions;
        targets.insert(targets.end(), (*app)->packages.begin(), (*app)->packages.end());
        if (targets.empty()) continue;
        std::string key = std::string(kOldAppVersionsKeyPrefix) + keyPartOf(entry.name);
        for (int n = 2; !keys.insert(key).second; ++n) key += "_" + std::to_string(n);
        CleanRule rule;
        rule.key = std::move(key);
        rule.name = entry.name + " eski sürümleri";
        rule.category = "Uygulama";
        rule.description = entry.name +
                           " uygulamasının kullanılmayan eski sürüm klasörleri ve indirilmiş güncelleme paketleri; "
                           "kullanımdaki sürüm (" +
                           (*app)->current +
                           "), güncelleyici ve ayarlar yerinde kalır. Uygulama veya güncelleyicisi çalışırken "
                           "dokunulmaz.";
        rule.handler = RuleHandler::Filesystem;
        // A week's rest: a version just left behind may still be starting.
        rule.minAgeHours = 168;
        rule.risk = 20;
        rule.defaultAggressive = true;
        rule.reversible = true;
        rule.supportsPreview = true;
        rule.paths = List<std::string>(std::move(targets));
        rule.ownerProcesses = List<std::string>((*app)->owners);
        rules.push_back(std::move(rule));
    }
    return rules;
}

Status confirmOldAppVersionTarget(const os::FileSystem& fs, std::string_view path) {
    const std::string target = winpath::clean(path);
    const std::string folder = winpath::dir(target);
    // A version folder lies in the application's folder, a package one below.
    for (const std::string& root : {folder, winpath::dir(folder)}) {
        const auto app = readSelfUpdatingApp(fs, root);
        if (!app) return fail("eski sürüm doğrulanamadı: " + app.error().text());
        if (!*app) continue;
        const auto listed = [&](const std::vector<std::string>& paths) {
            return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return winpath::samePath(p, target); });
        };
        if (listed((*app)->oldVersions) || listed((*app)->packages)) return {};
    }
    return fail("artık eski bir sürüm veya indirilmiş paket olarak doğrulanamadı");
}

}  // namespace tidora
