#include "appdata/appx_package_list.h"

#include <array>

#include "common/case_folding.h"
#include "common/json.h"
#include "common/text.h"

namespace tidora {
namespace {

struct Member {
    std::string_view name;
    std::string AppxPackageRecord::*field;
};

constexpr std::array<Member, 5> kMembers = {{
    {"Name", &AppxPackageRecord::name},
    {"Publisher", &AppxPackageRecord::publisher},
    {"PackageFamilyName", &AppxPackageRecord::packageFamilyName},
    {"InstallLocation", &AppxPackageRecord::installLocation},
    {"Version", &AppxPackageRecord::version},
}};

Result<AppxPackageRecord> decodePackage(const Json& element, std::size_t index) {
    AppxPackageRecord record;
    if (element.is_null()) return record;
    const std::string position = std::to_string(index + 1) + ". paket";
    if (!element.is_object()) return fail(position + " bir JSON nesnesi değil");
    for (const auto& [key, value] : element.items()) {
        for (const Member& member : kMembers) {
            if (!equalFold(key, member.name)) continue;
            if (value.is_null()) {
                (record.*member.field).clear();
            } else if (value.is_string()) {
                record.*member.field = value.get<std::string>();
            } else {
                return fail(position + " için " + tidora::quoted(key) + " alanı metin değil");
            }
        }
    }
    return record;
}

}  // namespace

Result<std::vector<AppxPackageRecord>> decodeAppxPackageList(std::string_view output) {
    const auto parsed = parseJson(output);
    if (!parsed) return parsed.error();
    std::vector<AppxPackageRecord> packages;
    if (parsed->is_null()) return packages;
    if (!parsed->is_array()) return fail("paket listesi bir JSON dizisi değil");
    packages.reserve(parsed->size());
    for (std::size_t index = 0; index < parsed->size(); ++index) {
        auto record = decodePackage((*parsed)[index], index);
        if (!record) return record.error();
        packages.push_back(std::move(*record));
    }
    return packages;
}

}  // namespace tidora
