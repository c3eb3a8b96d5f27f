// Any bytes as a package archive: opening and reading every member must end
// in content or an error, never in a read outside the buffer, and a member
// read without error must deliver exactly its declared size.

#include <cstdlib>
#include <string_view>

#include "package/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidora;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto archive = package::ZipArchive::open(bytes);
    if (!archive) return 0;
    for (const auto& member : archive->members()) {
        std::uint64_t delivered = 0;
        auto status = archive->readMember(member, [&](std::span<const std::uint8_t> piece) -> Status {
            if (piece.empty() || piece.size() > package::kZipReadPiece) std::abort();
            delivered += piece.size();
            return {};
        });
        if (status && delivered != member.uncompressedSize) std::abort();
    }
    return 0;
}
