#include "appdata/known_products.h"

#include <array>
#include <string>

#include "common/case_folding.h"
#include "common/text.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

constexpr std::string_view kCapCutIdentities[] = {"CapCut", "CapCut PC"};
constexpr std::string_view kCapCutProcesses[] = {"CapCut", "CapCut Helper", "CapCutPlayer", "CapCutService"};
constexpr std::string_view kDiscord[] = {"Discord"};
constexpr std::string_view kSlackIdentities[] = {"Slack", "com.tinyspeck.slackdesktop"};
constexpr std::string_view kSlackProcesses[] = {"Slack"};
constexpr std::string_view kPostmanIdentities[] = {"Postman", "Postman x86_64", "Postman x64"};
constexpr std::string_view kPostmanProcesses[] = {"Postman"};
constexpr std::string_view kCodeIdentities[] = {"Visual Studio Code", "Microsoft Visual Studio Code",
                                                "Microsoft Visual Studio Code (User)",
                                                "Microsoft Visual Studio Code (System)"};
constexpr std::string_view kCodeProcesses[] = {"Code"};
constexpr std::string_view kInsidersIdentities[] = {
    "Visual Studio Code - Insiders", "Microsoft Visual Studio Code Insiders",
    "Microsoft Visual Studio Code - Insiders", "Microsoft Visual Studio Code Insiders (User)",
    "Microsoft Visual Studio Code Insiders (System)"};
constexpr std::string_view kInsidersProcesses[] = {"Code - Insiders"};
constexpr std::string_view kObsIdentities[] = {"OBS Studio"};
constexpr std::string_view kObsProcesses[] = {"obs64", "obs32", "obs"};
constexpr std::string_view kZoomIdentities[] = {"Zoom", "Zoom Meetings", "Zoom Workplace", "Zoom Workplace (64-bit)",
                                                "Zoom Workplace (32-bit)"};
constexpr std::string_view kZoomProcesses[] = {"Zoom", "Zoom_launcher", "zWebview2Agent", "ZoomHybridConf",
                                               "zUpdater"};

constexpr KnownAppDataProduct kProducts[] = {
    {"CapCut", "Local", "CapCut", kCapCutIdentities, kCapCutProcesses},
    {"Discord", "Local", "Discord", kDiscord, kDiscord},
    {"Discord", "Roaming", "Discord", kDiscord, kDiscord},
    {"Slack", "Local", "slack", kSlackIdentities, kSlackProcesses},
    {"Slack", "Roaming", "slack", kSlackIdentities, kSlackProcesses},
    {"Postman", "Local", "Postman", kPostmanIdentities, kPostmanProcesses},
    {"Postman", "Roaming", "Postman", kPostmanIdentities, kPostmanProcesses},
    {"Visual Studio Code", "Roaming", "Code", kCodeIdentities, kCodeProcesses},
    {"Visual Studio Code Insiders", "Roaming", "Code - Insiders", kInsidersIdentities, kInsidersProcesses},
    {"OBS Studio", "Roaming", "obs-studio", kObsIdentities, kObsProcesses},
    {"Zoom Workplace", "Local", "Zoom", kZoomIdentities, kZoomProcesses},
    {"Zoom Workplace", "Roaming", "Zoom", kZoomIdentities, kZoomProcesses},
};

constexpr std::string_view kProtectedEverywhere[] = {
    "zenvoratidora", "microsoft", "temp", "tmp", "application data", "temporary internet files", "history", "recent",
};
constexpr std::string_view kProtectedUnderLocal[] = {
    "packages", "programs", "connecteddevicesplatform", "elevateddiagnostics", "comms", "publishers",
};

bool sameText(std::string_view a, std::string_view b) { return foldCase(a) == foldCase(b); }

bool contains(std::span<const std::string_view> names, std::string_view name) {
    for (std::string_view candidate : names) {
        if (candidate == name) return true;
    }
    return false;
}

const std::string* rootOfScope(const PlatformPaths& platform, std::string_view scope) {
    if (sameText(scope, "Local")) return &platform.localAppData;
    if (sameText(scope, "Roaming")) return &platform.roamingAppData;
    if (sameText(scope, "LocalLow")) return &platform.localLowAppData;
    return nullptr;
}

}  // namespace

std::span<const KnownAppDataProduct> knownAppDataProducts() { return kProducts; }

bool protectedAppDataInventoryPath(std::string_view scope, std::string_view name) {
    const std::string folded = foldCase(trimSpace(name));
    if (folded.empty()) return true;
    if (contains(kProtectedEverywhere, folded)) return true;
    return sameText(scope, "Local") && contains(kProtectedUnderLocal, folded);
}

std::optional<KnownAppDataProduct> knownAppDataProductAt(const std::optional<PlatformPaths>& platform,
                                                         std::string_view path, std::string_view name,
                                                         std::string_view scope) {
    for (const KnownAppDataProduct& product : kProducts) {
        if (!sameText(product.scope, scope) || !sameText(product.folder, name)) continue;
        // Only the first entry of that scope and name is considered.
        if (!platform) return std::nullopt;
        const std::string* root = rootOfScope(*platform, scope);
        if (root == nullptr || root->empty()) return std::nullopt;
        if (!winpath::samePath(path, winpath::join({*root, product.folder}))) return std::nullopt;
        return product;
    }
    return std::nullopt;
}

}  // namespace tidora
