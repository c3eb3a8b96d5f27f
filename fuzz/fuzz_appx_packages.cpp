// The package query's output is read from another program: any bytes must
// give either packages or a Turkish reason, never a crash, and a package list
// that decodes must hold only the five members, each valid UTF-8.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "appdata/appx_package_list.h"
#include "common/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto packages = tidora::decodeAppxPackageList(input);
    if (!packages) {
        if (packages.error().text().empty()) {
            std::fprintf(stderr, "refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    for (const auto& package : *packages) {
        for (const auto* text : {&package.name, &package.publisher, &package.packageFamilyName,
                                 &package.installLocation, &package.version}) {
            if (!tidora::utf::isValid(*text)) {
                std::fprintf(stderr, "decoded member is not UTF-8\n");
                std::abort();
            }
        }
    }
    return 0;
}
