#include "common/sha256.h"

namespace tidora {

Result<std::string> sha256Hex(std::string_view bytes) {
    auto stream = Sha256Stream::create();
    if (!stream) return stream.error();
    if (auto updated = stream->update(bytes); !updated) return updated.error();
    return stream->finishHex();
}

}  // namespace tidora
