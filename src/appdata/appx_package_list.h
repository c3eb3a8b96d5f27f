#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tidora {

// One package as the package query prints it, members untrimmed.
struct AppxPackageRecord {
    std::string name;
    std::string publisher;
    std::string packageFamilyName;
    std::string installLocation;
    std::string version;

    bool operator==(const AppxPackageRecord&) const = default;
};

// Reads the query's standard output: UTF-8 JSON, an array of objects whose
// text members Name, Publisher, PackageFamilyName, InstallLocation and
// Version are matched without regard to letter case (a later spelling of the
// same member wins; other members are ignored; a null member is empty). A
// JSON null is an empty list; a null element is a package with no members.
// Anything else (not JSON, not an array, an element that is not an object, a
// member that is neither text nor null) is refused with a Turkish reason.
// This is outside input: it never throws and never ends the process.
Result<std::vector<AppxPackageRecord>> decodeAppxPackageList(std::string_view output);

}  // namespace tidora
