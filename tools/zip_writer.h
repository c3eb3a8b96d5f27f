#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tidora::tools {

struct ZipMemberOptions {
    std::uint16_t method = 8;  // 0 stored, 8 Deflate (raw, level 9)
    // Sizes and CRC-32 only behind the data and in the central directory, as
    // a streaming writer leaves them.
    bool dataDescriptor = false;
};

// Where a member landed, so tests can damage exactly one part of it.
struct ZipWrittenMember {
    std::string name;
    std::uint32_t localHeaderOffset = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t centralHeaderOffset = 0;
};

// Builds a ZIP archive in memory: UTF-8 names, no ZIP64 (anything that would
// need it is refused).
class ZipWriter {
public:
    // MS-DOS date and time stamped on every member (1980-01-01 00:00 by default).
    explicit ZipWriter(std::uint16_t dosDate = 0x0021, std::uint16_t dosTime = 0)
        : dosDate_(dosDate), dosTime_(dosTime) {}

    Status add(std::string_view name, std::string_view content, ZipMemberOptions options = {});
    // The archive bytes; the writer is spent afterwards.
    Result<std::string> finish(std::string_view comment = {});

    const std::vector<ZipWrittenMember>& written() const { return written_; }
    // Offset of the end-of-central-directory record, known after finish.
    std::uint32_t endRecordOffset() const { return endRecordOffset_; }

private:
    struct Central {
        std::string name;
        std::uint16_t flags;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t compressedSize;
        std::uint32_t size;
        std::uint32_t localHeaderOffset;
    };
    std::uint16_t dosDate_;
    std::uint16_t dosTime_;
    std::string out_;
    std::vector<Central> central_;
    std::vector<ZipWrittenMember> written_;
    std::uint32_t endRecordOffset_ = 0;
};

// Raw Deflate (no zlib header) at the given level.
Result<std::string> deflateRaw(std::string_view content, int level = 9);

}  // namespace tidora::tools
