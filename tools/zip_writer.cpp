/*
 * Builds a ZIP archive as one growing byte string. Each add call compresses or copies a member,
 * appends its local header and data, and remembers the values that the central directory repeats.
 * The finish call then appends that directory and the end record and hands the bytes over. Offsets
 * are simply the buffer's length at the moment a record starts, so records must be appended in
 * file order.
 */
#include "tools/zip_writer.h"

#include <zlib.h>

#include <limits>

namespace tidora::tools {
namespace {

constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8Names = 0x0800;
constexpr std::uint16_t kVersion = 20;  // 2.0: Deflate; made on MS-DOS/FAT
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// Low byte first, as ZIP requires; put32 builds on this, so 0x04034b50 comes out as the bytes 50
// 4B 03 04, "PK" followed by 3 and 4.
void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::unexpected<Error> tooLarge() {
    return fail("ZIP arşivi yazılamadı: ZIP64 gerektiren boyutlar desteklenmiyor");
}

}  // namespace

Result<std::string> deflateRaw(std::string_view content, int level) {
    z_stream stream{};
    // Negative window bits make zlib emit bare Deflate data without its header and checksum, which
    // is the form ZIP method 8 stores.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return fail("ZIP arşivi yazılamadı: sıkıştırıcı başlatılamadı");
    }
    // The bound is the worst case for this initialised stream, so a single Z_FINISH call has room
    // to complete; the string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return fail("ZIP arşivi yazılamadı: sıkıştırma tamamlanamadı");
    return out;
}

// Every refusal comes before the first write to out_, so a failed add leaves the archive as it was
// and later members can still be added.
Status ZipWriter::add(std::string_view name, std::string_view content, ZipMemberOptions options) {
    // Stops at 65534 members, because a count of 0xFFFF is the ZIP64 marker. The content limit
    // also keeps the 32-bit casts below lossless.
    if (name.size() > 0xFFFF || content.size() >= kMax32 || central_.size() >= 0xFFFE) return tooLarge();
    std::string data;
    if (options.method == 8) {
        auto compressed = deflateRaw(content);
        if (!compressed) return compressed.error();
        data = std::move(*compressed);
    } else if (options.method == 0) {
        data.assign(content);
    } else {
        return fail("ZIP arşivi yazılamadı: desteklenmeyen yöntem");
    }
    // Counts 30 bytes of fixed local header and always 16 for a descriptor, even when none is
    // written. A 5-byte name with 10 stored bytes at offset 0 gives 61.
    const std::uint64_t end = out_.size() + 30 + name.size() + data.size() + 16;
    if (data.size() >= kMax32 || end >= kMax32) return tooLarge();

    Central entry{std::string(name),
                  static_cast<std::uint16_t>(kFlagUtf8Names | (options.dataDescriptor ? kFlagDataDescriptor : 0)),
                  options.method,
                  static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                   reinterpret_cast<const Bytef*>(content.data()),
                                                   static_cast<uInt>(content.size()))),
                  static_cast<std::uint32_t>(data.size()),
                  static_cast<std::uint32_t>(content.size()),
                  static_cast<std::uint32_t>(out_.size())};

    put32(out_, 0x04034b50);
    put16(out_, kVersion);
    put16(out_, entry.flags);
    put16(out_, entry.method);
    put16(out_, dosTime_);
    put16(out_, dosDate_);
    // With a descriptor these three fields stay zero and flag bit 3 tells readers to look behind
    // the data or in the central directory.
    put32(out_, options.dataDescriptor ? 0 : entry.crc);
    put32(out_, options.dataDescriptor ? 0 : entry.compressedSize);
    put32(out_, options.dataDescriptor ? 0 : entry.size);
    put16(out_, static_cast<std::uint16_t>(name.size()));
    put16(out_, 0);
    out_ += name;
    const auto dataOffset = static_cast<std::uint32_t>(out_.size());
    out_ += data;
    if (options.dataDescriptor) {
        put32(out_, 0x08074b50);
        put32(out_, entry.crc);
        put32(out_, entry.compressedSize);
        put32(out_, entry.size);
    }
    // Pushed together with central_, so equal indexes mean the same member; finish relies on this
    // to fill in centralHeaderOffset. The name is copied here before entry is moved away.
    written_.push_back({entry.name, entry.localHeaderOffset, dataOffset, entry.compressedSize, 0});
    central_.push_back(std::move(entry));
    return {};
}

Result<std::string> ZipWriter::finish(std::string_view comment) {
    if (comment.size() > 0xFFFF) return tooLarge();
    const std::uint64_t directoryOffset = out_.size();
    for (std::size_t index = 0; index < central_.size(); ++index) {
        const Central& entry = central_[index];
        written_[index].centralHeaderOffset = static_cast<std::uint32_t>(out_.size());
        put32(out_, 0x02014b50);
        put16(out_, kVersion);
        put16(out_, kVersion);
        put16(out_, entry.flags);
        put16(out_, entry.method);
        put16(out_, dosTime_);
        put16(out_, dosDate_);
        put32(out_, entry.crc);
        put32(out_, entry.compressedSize);
        put32(out_, entry.size);
        put16(out_, static_cast<std::uint16_t>(entry.name.size()));
        put16(out_, 0);  // extra
        put16(out_, 0);  // comment
        put16(out_, 0);  // disk
        put16(out_, 0);  // internal attributes
        put32(out_, 0);  // external attributes
        put32(out_, entry.localHeaderOffset);
        out_ += entry.name;
    }
    // Each directory header takes 46 bytes plus its name, so one member with a 5-byte name gives
    // 51.
    const std::uint64_t directorySize = out_.size() - directoryOffset;
    // The end record is 22 bytes plus the comment; passing this check also proves that the
    // directory offset and size fit in 32 bits.
    if (out_.size() + 22 + comment.size() >= kMax32) return tooLarge();
    endRecordOffset_ = static_cast<std::uint32_t>(out_.size());
    put32(out_, 0x06054b50);
    put16(out_, 0);
    put16(out_, 0);
    put16(out_, static_cast<std::uint16_t>(central_.size()));
    put16(out_, static_cast<std::uint16_t>(central_.size()));
    put32(out_, static_cast<std::uint32_t>(directorySize));
    put32(out_, static_cast<std::uint32_t>(directoryOffset));
    put16(out_, static_cast<std::uint16_t>(comment.size()));
    out_ += comment;
    // Only the directory entries are dropped; written_ stays, so member offsets can still be read
    // after finish.
    central_.clear();
    return std::move(out_);
}

}  // namespace tidora::tools
