// Any bytes as a browser's "Local State": the reader names only profile
// folders, each by a non-empty name of valid UTF-8 without control
// characters, trimmed and within its length, and never crashes.

#include <cstdlib>
#include <string_view>

#include "catalog/chromium_profiles.h"
#include "common/text.h"
#include "common/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [folder, name] : chromiumProfileNames(text)) {
        if (!isChromiumProfileDirectory(folder) || name.empty() || !utf::isValid(name)) std::abort();
        if (trimSpace(name) != name) std::abort();
        std::size_t codePoints = 0;
        for (std::size_t pos = 0; pos < name.size();) {
            const char32_t c = utf::decodeNext(name, pos);
            if (c < 0x20 || (c >= 0x7F && c < 0xA0)) std::abort();
            ++codePoints;
        }
        // A name told apart by its folder carries " (<folder>)" beyond the limit.
        if (codePoints > kMaxProfileNameLength + folder.size() + 3) std::abort();
    }
    return 0;
}
