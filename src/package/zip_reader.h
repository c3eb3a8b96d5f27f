#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tidora::package {

struct ZipMember {
    std::string name;
    std::uint16_t flags = 0;   // general-purpose bits of the central directory
    std::uint16_t method = 0;  // 0 stored, 8 Deflate
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
};

// The largest piece readMember hands to its sink at once.
inline constexpr std::size_t kZipReadPiece = std::size_t{1} << 20;

// A ZIP archive held in memory (offsets count from its first byte). The
// central directory is found from the end; every offset and length is
// checked against the buffer before it is used. The bytes must outlive the
// archive.
class ZipArchive {
public:
    static Result<ZipArchive> open(std::string_view bytes);

    // Members in central-directory order.
    const std::vector<ZipMember>& members() const { return members_; }

    // Streams the member's content to sink in pieces of at most
    // kZipReadPiece bytes, verifying its size and CRC-32 as it goes; a sink
    // error stops the read and is returned unchanged.
    Status readMember(const ZipMember& member,
                      const std::function<Status(std::span<const std::uint8_t>)>& sink) const;
    Result<std::string> readMemberText(const ZipMember& member) const;

private:
    ZipArchive(std::string_view bytes, std::vector<ZipMember> members)
        : bytes_(bytes), members_(std::move(members)) {}
    std::string_view bytes_;
    std::vector<ZipMember> members_;
};

}  // namespace tidora::package
