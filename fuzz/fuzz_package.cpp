// Any bytes as an installer file, as package bytes and as manifest and footer
// text. The digest check stops most installer files early, so the archive
// and JSON paths are fed directly as well. A manifest that decodes must
// encode and decode back to the same record.

#include <cstdlib>
#include <string_view>

#include "memory_file.h"
#include "package/appended_package.h"
#include "package/manifest_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidora;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Only a crash or a broken invariant is a finding; a refusal is a correct
    // answer, so the decoders' results are discarded on purpose.
    fuzz::MemoryFile file(bytes);
    if (auto appended = package::readAppendedPackage(file)) {
        if (appended->bytes.size() != static_cast<std::uint64_t>(appended->size)) std::abort();
        (void)package::decodeManifest(appended->bytes);
    }
    (void)package::decodeManifest(bytes);
    (void)package::decodeFooterJson(bytes);

    if (auto manifest = package::decodeManifestJson(bytes)) {
        auto text = package::encodeManifestJson(*manifest);
        if (!text) std::abort();  // decoded text is always UTF-8
        auto again = package::decodeManifestJson(*text);
        if (!again) std::abort();
        auto textAgain = package::encodeManifestJson(*again);
        if (!textAgain || *textAgain != *text) std::abort();
        (void)package::payloadTreeDigest(manifest->Files);
    }
    return 0;
}
