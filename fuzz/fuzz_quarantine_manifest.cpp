// Any bytes as the text of a quarantine manifest file (what unprotection
// gives back): both decoders, the manifest's and the one of a stored file
// that may be a part, must answer with a record or an error that says why,
// never crash; whatever the manifest decoder accepts, the part decoder
// accepts as a manifest without part keys; and an accepted manifest comes
// out of its own encoding unchanged.

#include <cstdlib>
#include <string_view>

#include "quarantine/quarantine_manifest.h"

namespace {

using namespace tidora;

bool sameEntry(const QuarantineEntry& a, const QuarantineEntry& b) {
    const bool sameAtMove = a.atMove.has_value() == b.atMove.has_value() &&
                            (!a.atMove || (a.atMove->size == b.atMove->size &&
                                           a.atMove->lastWriteTicks == b.atMove->lastWriteTicks));
    return a.ruleKey == b.ruleKey && a.allowedRoot == b.allowedRoot && a.storedName == b.storedName &&
           a.originalPath == b.originalPath && a.quarantinedPath == b.quarantinedPath && a.files == b.files &&
           a.bytes == b.bytes && a.wasDirectory == b.wasDirectory && sameAtMove;
}

bool sameManifest(const QuarantineManifest& a, const QuarantineManifest& b) {
    if (a.version != b.version || a.id != b.id || a.createdAt != b.createdAt || a.entries.size() != b.entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        if (!sameEntry(a.entries[i], b.entries[i])) return false;
    }
    return true;
}

void refusedWithAReason(const Status& status) {
    if (!status && status.error().text().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    QuarantineManifest manifest;
    const Status single = decodeStrictJson(bytes, manifest);
    refusedWithAReason(single);
    QuarantineManifestPart part;
    const Status stored = decodeStrictJson(bytes, part);
    refusedWithAReason(stored);

    if (single) {
        if (!stored || part.generation || part.part || part.parts || !sameManifest(part.manifest, manifest)) std::abort();
        QuarantineManifest again;
        if (!decodeStrictJson(encodeQuarantineManifest(manifest), again) || !sameManifest(again, manifest)) std::abort();
    }
    return 0;
}
