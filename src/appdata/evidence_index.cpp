#include "appdata/evidence_index.h"

#include <algorithm>

#include <array>
#include <unordered_set>

#include "catalog/chromium_discovery.h"
#include "common/software_identity.h"
#include "common/case_folding.h"
#include "common/text.h"
#include "common/unicode_classes.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

// Keys shorter than this match too much by chance ("hp", "go").
constexpr std::size_t kMinimumKeyBytes = 3;

}  // namespace

InstalledEvidenceIndex buildInstalledEvidenceIndex(const std::vector<InstalledSoftwareEvidence>& evidence) {
    InstalledEvidenceIndex index;
    for (const InstalledSoftwareEvidence& record : evidence) {
        const std::array<std::string, 5> candidates = {
            record.name,
            record.publisher,
            winpath::base(winpath::clean(record.installLocation)),
            executableBaseName(record.displayIcon),
            record.packageFamilyName,
        };
        for (const std::string& candidate : candidates) {
            std::string key = normalizeSoftwareIdentity(candidate);
            if (key.size() >= kMinimumKeyBytes) index[std::move(key)].push_back(record);
        }
        if (!record.packageFamilyName.empty()) {
            index[lowerCaseText(trimSpace(record.packageFamilyName))].push_back(record);
        }
    }
    return index;
}

std::vector<InstalledSoftwareEvidence> matchInstalledEvidence(std::string_view folderName, std::string_view scope,
                                                              const InstalledEvidenceIndex& index) {
    if (equalFold(scope, kPackagesScope)) {
        const auto found = index.find(lowerCaseText(trimSpace(folderName)));
        if (found != index.end() && !found->second.empty()) return found->second;
    }
    const std::string key = normalizeSoftwareIdentity(folderName);
    if (key.size() < kMinimumKeyBytes) return {};
    const auto found = index.find(key);
    return found == index.end() ? std::vector<InstalledSoftwareEvidence>{} : found->second;
}

std::vector<InstalledSoftwareEvidence> deduplicateInstalledEvidence(
    const std::vector<InstalledSoftwareEvidence>& evidence) {
    std::vector<InstalledSoftwareEvidence> unique;
    std::unordered_set<std::string> seen;
    for (const InstalledSoftwareEvidence& record : evidence) {
        std::string name = trimSpace(record.name);
        if (name.empty()) continue;
        std::string key = normalizeSoftwareIdentity(name);
        key += '|';
        key += lowerCaseText(trimSpace(record.packageFamilyName));
        key += '|';
        key += lowerCaseText(winpath::clean(record.installLocation));
        if (!seen.insert(std::move(key)).second) continue;
        InstalledSoftwareEvidence kept = record;
        kept.name = std::move(name);
        unique.push_back(std::move(kept));
    }
    return unique;
}

void addInstalledOwnerNames(std::vector<CleanRule>& rules, const std::vector<InstalledSoftwareEvidence>& evidence) {
    const InstalledEvidenceIndex index = buildInstalledEvidenceIndex(evidence);
    for (CleanRule& rule : rules) {
        if (!rule.key.starts_with(kDiscoveredCacheKeyPrefix)) continue;
        std::vector<std::string> owners = rule.ownerProcesses.items();
        for (const std::string& owner : rule.ownerProcesses) {
            for (const InstalledSoftwareEvidence& record : matchInstalledEvidence(owner, "Roaming", index)) {
                std::string program = executableBaseName(record.displayIcon);
                if (!program.empty() && std::find(owners.begin(), owners.end(), program) == owners.end()) {
                    owners.push_back(std::move(program));
                }
            }
        }
        rule.ownerProcesses = List<std::string>(std::move(owners));
    }
}

}  // namespace tidora
