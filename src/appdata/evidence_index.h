#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "appdata/installed_evidence.h"
#include "records/records.h"

namespace tidora {

// Identity key (or lower-cased package family name) -> the evidence filed
// under it. A record is filed once per field that produced the key, so one
// key may list the same record twice.
using InstalledEvidenceIndex = std::unordered_map<std::string, std::vector<InstalledSoftwareEvidence>>;

// The scope label under which folders are named after package families.
inline constexpr std::string_view kPackagesScope = R"(Local\Packages)";

// Files each record under the keys of its name, publisher, install folder
// name, icon executable and package family (keys of 3 bytes or more), and
// under its family name as written, lower-cased.
InstalledEvidenceIndex buildInstalledEvidenceIndex(const std::vector<InstalledSoftwareEvidence>& evidence);

// The evidence filed for a folder: under "Local\Packages" first by its name
// as a package family, then by its identity key.
std::vector<InstalledSoftwareEvidence> matchInstalledEvidence(std::string_view folderName, std::string_view scope,
                                                              const InstalledEvidenceIndex& index);

// Adds to the owners of each discovered application's rule the program
// names that installed software filed under one of its owners' names runs
// as: the icon executables of its entries ("GitHub Desktop" -> "GitHubDesktop").
void addInstalledOwnerNames(std::vector<CleanRule>& rules, const std::vector<InstalledSoftwareEvidence>& evidence);

// The records without repeats of (identity of the trimmed name, family,
// install location), first kept, order kept; records without a name dropped.
std::vector<InstalledSoftwareEvidence> deduplicateInstalledEvidence(
    const std::vector<InstalledSoftwareEvidence>& evidence);

}  // namespace tidora
