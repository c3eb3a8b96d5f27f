// Any bytes as a self-updating installer's list of packages (RELEASES): the
// reader answers with versions or a Turkish error text, never a crash, and
// every version it gives reads again as itself.

#include <cstdlib>
#include <string_view>

#include "catalog/update_package_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidora;
    const auto listed = listedVersions(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!listed) {
        if (listed.error().text().empty()) std::abort();
        return 0;
    }
    for (const Version& version : *listed) {
        const auto again = parseVersion(version.text);
        if (!again || again->numbers != version.numbers || again->tag != version.tag) std::abort();
        if (version.numbers.empty() || version.numbers.size() > 4) std::abort();
    }
    return 0;
}
