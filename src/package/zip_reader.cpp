/*
 * Parses a ZIP archive from a byte buffer and streams its members out, stored or inflated through
 * zlib. Opening locates the end record, follows it to the central directory and turns each record
 * there into a ZipMember without looking at local headers or data. Reading a member then compares
 * its local header with that record, and passes the content piece by piece through a size and
 * CRC-32 count to the caller's sink. ZIP64, multi-disk and encrypted archives are refused, so the
 * 16-bit and 32-bit header fields are enough.
 */
#include "package/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "common/text.h"

namespace tidora::package {
namespace {

// ZIP numbers are little-endian, so 0x04034b50 stands in the file as the bytes 50 4B 03 04, which
// begin with "PK".
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// Sizes of the fixed parts alone; names, extra fields and comments of variable length follow them.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
// The comment length is a 16-bit field, which bounds how far back the end record can lie.
constexpr std::size_t kMaxCommentSize = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;

// Callers check the range before reading.
std::uint16_t le16(std::string_view bytes, std::size_t at) {
    // The casts to unsigned char stop bytes from 0x80 up from being sign-extended where char is
    // signed. The bytes 50 4B give 0x4B50.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The high half is widened before the shift; as a promoted int, a value from 0x8000 up would be
// shifted into the sign bit.
std::uint32_t le32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le16(bytes, at)) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

std::unexpected<Error> archiveError(std::string_view detail) {
    return fail("paket arşivi okunamadı: " + std::string(detail));
}

// The end record is the last signature whose comment runs exactly to the end
// of the buffer; a comment that happens to hold the signature cannot pass.
std::optional<std::size_t> findEndRecord(std::string_view bytes) {
    if (bytes.size() < kEndSize) return std::nullopt;
    const std::size_t last = bytes.size() - kEndSize;
    const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    // The condition compares first and then decrements, so both last and first are tried and the
    // unsigned index does no harm at zero. A 22-byte buffer has last = first = 0: at starts at 1,
    // offset 0 is tried, and the loop ends.
    for (std::size_t at = last + 1; at-- > first;) {
        if (le32(bytes, at) != kEndSignature) continue;
        // In a 100-byte buffer, a record at offset 70 is accepted only with a comment length of 8,
        // since 70 + 22 + 8 = 100.
        if (at + kEndSize + le16(bytes, at + 20) == bytes.size()) return at;
    }
    return std::nullopt;
}

// Frees the inflate state on every way out.
class Inflater {
public:
    Inflater() = default;
    // zlib's internal state belongs to one z_stream, and a copy would have it released twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    bool init() {
        // Negative window bits select raw Deflate, the form ZIP stores, without zlib's header and
        // checksum; the CRC-32 is therefore computed by readMember. After a failed start ready_
        // stays false and the destructor leaves the stream alone.
        ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
        return ready_;
    }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

Result<ZipArchive> ZipArchive::open(std::string_view bytes) {
    const auto end = findEndRecord(bytes);
    if (!end) return archiveError("arşiv sonu kaydı bulunamadı");

    const std::uint16_t disk = le16(bytes, *end + 4);
    const std::uint16_t directoryDisk = le16(bytes, *end + 6);
    const std::uint16_t entriesHere = le16(bytes, *end + 8);
    const std::uint16_t entries = le16(bytes, *end + 10);
    const std::uint32_t directorySize = le32(bytes, *end + 12);
    const std::uint32_t directoryOffset = le32(bytes, *end + 16);

    // The ZIP64 locator sits directly before the end record. The first test keeps the subtraction
    // from wrapping when fewer than 20 bytes precede it. A field with all bits set also means that
    // the real value is in a ZIP64 record.
    const bool zip64Locator =
        *end >= kZip64LocatorSize && le32(bytes, *end - kZip64LocatorSize) == kZip64LocatorSignature;
    if (zip64Locator || entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        return archiveError("ZIP64 arşivleri desteklenmiyor");
    }
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) {
        return archiveError("çok parçalı arşivler desteklenmiyor");
    }
    // The second test relies on the first to subtract without wrapping. With the end record at
    // 1000 and an offset of 900, a directory size of 150 exceeds the 100 bytes left and is
    // refused.
    if (directoryOffset > *end || directorySize > *end - directoryOffset) {
        return archiveError("merkezi dizin arşivin dışına taşıyor");
    }

    const std::string_view directory = bytes.substr(directoryOffset, directorySize);
    std::vector<ZipMember> members;
    members.reserve(entries);
    std::size_t at = 0;
    for (std::uint16_t index = 0; index < entries; ++index) {
        // at grows only by record sizes already found to fit, so the subtraction cannot wrap.
        if (directory.size() - at < kCentralHeaderSize || le32(directory, at) != kCentralHeaderSignature) {
            return archiveError("merkezi dizin kaydı bozuk");
        }
        // The variable lengths decide where the next record starts: a 9-byte name with no extra
        // field or comment makes 46 + 9 = 55 bytes.
        const std::size_t nameSize = le16(directory, at + 28);
        const std::size_t recordSize = kCentralHeaderSize + nameSize + le16(directory, at + 30) +
                                       le16(directory, at + 32);
        if (directory.size() - at < recordSize) return archiveError("merkezi dizin kaydı bozuk");

        ZipMember member;
        member.flags = le16(directory, at + 8);
        member.method = le16(directory, at + 10);
        member.crc32 = le32(directory, at + 16);
        const std::uint32_t compressed = le32(directory, at + 20);
        const std::uint32_t uncompressed = le32(directory, at + 24);
        const std::uint32_t offset = le32(directory, at + 42);
        if (compressed == 0xFFFFFFFF || uncompressed == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
            return archiveError("ZIP64 arşivleri desteklenmiyor");
        }
        member.compressedSize = compressed;
        member.uncompressedSize = uncompressed;
        member.localHeaderOffset = offset;
        member.name.assign(directory.substr(at + kCentralHeaderSize, nameSize));
        // A name with a zero byte would end early in every file-system call.
        if (member.name.find('\0') != std::string::npos) {
            return archiveError("üye adında sıfır baytı var");
        }
        members.push_back(std::move(member));
        at += recordSize;
    }
    // Bytes left over mean that the directory holds more than the end record's count declares.
    if (at != directory.size()) return archiveError("merkezi dizin boyutu üye sayısıyla uyuşmuyor");
    return ZipArchive(bytes, std::move(members));
}

// The total size and the CRC-32 are known only at the end, so the sink may already have taken
// pieces when an error is returned. A caller must discard that output on failure.
Status ZipArchive::readMember(const ZipMember& member,
                              const std::function<Status(std::span<const std::uint8_t>)>& sink) const {
    const auto memberError = [&](std::string_view detail) {
        return fail("paket üyesi okunamadı: " + tidora::quoted(member.name) + ": " + std::string(detail));
    };
    if (member.flags & (kFlagEncrypted | kFlagStrongEncryption)) {
        return memberError("şifreli üyeler desteklenmiyor");
    }
    if (member.method != kMethodStored && member.method != kMethodDeflate) {
        return memberError("desteklenmeyen sıkıştırma yöntemi " + std::to_string(member.method));
    }

    const std::uint64_t size = bytes_.size();
    if (member.localHeaderOffset > size || size - member.localHeaderOffset < kLocalHeaderSize) {
        return memberError("yerel başlık arşivin dışında");
    }
    const auto header = static_cast<std::size_t>(member.localHeaderOffset);
    if (le32(bytes_, header) != kLocalHeaderSignature) return memberError("yerel başlık imzası bulunamadı");
    const std::uint16_t localFlags = le16(bytes_, header + 6);
    const std::uint16_t localMethod = le16(bytes_, header + 8);
    const std::size_t nameSize = le16(bytes_, header + 26);
    const std::size_t extraSize = le16(bytes_, header + 28);
    // The 64-bit remainder is compared with the sum of two 16-bit lengths, at most 131070, so
    // neither side overflows. Passing this also keeps dataStart within the buffer for the check on
    // the compressed size.
    if (size - header - kLocalHeaderSize < nameSize + extraSize) return memberError("yerel başlık arşivin dışında");
    if (localFlags & (kFlagEncrypted | kFlagStrongEncryption)) return memberError("şifreli üyeler desteklenmiyor");
    // Both headers must agree on the method and on every byte of the name, so the data read
    // belongs to the member that was listed.
    if (localMethod != member.method || bytes_.substr(header + kLocalHeaderSize, nameSize) != member.name) {
        return memberError("yerel başlık merkezi dizinle uyuşmuyor");
    }
    // With a data descriptor the local sizes are zero; the central directory's
    // sizes and CRC-32 are the ones checked.
    const std::size_t dataStart = header + kLocalHeaderSize + nameSize + extraSize;
    if (member.compressedSize > size - dataStart) return memberError("üye verisi arşivin dışına taşıyor");
    const std::string_view data = bytes_.substr(dataStart, static_cast<std::size_t>(member.compressedSize));

    std::uint64_t produced = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    // Counts and checks each piece before the sink sees it, so a member never
    // delivers more than its declared size.
    const auto deliver = [&](const std::uint8_t* piece, std::size_t length) -> Status {
        // produced never passes the declared size, so the subtraction cannot wrap. With 10 bytes
        // declared and 8 delivered, a piece of 3 is refused before the sink is called.
        if (length > member.uncompressedSize - produced) return memberError("açılan veri bildirilen boyutla uyuşmuyor");
        produced += length;
        crc = crc32(crc, piece, static_cast<uInt>(length));
        return sink(std::span<const std::uint8_t>(piece, length));
    };

    if (member.method == kMethodStored) {
        if (member.compressedSize != member.uncompressedSize) {
            return memberError("açılan veri bildirilen boyutla uyuşmuyor");
        }
        const auto* cursor = reinterpret_cast<const std::uint8_t*>(data.data());
        // An empty member skips the loop: the sink is not called, and the CRC-32 keeps its initial
        // value of 0.
        for (std::size_t done = 0; done < data.size();) {
            const std::size_t length = std::min(kZipReadPiece, data.size() - done);
            if (auto status = deliver(cursor + done, length); !status) return status;
            done += length;
        }
    } else {
        Inflater inflater;
        if (!inflater.init()) return memberError("açıcı başlatılamadı");
        z_stream& stream = inflater.stream();
        // zlib's input pointer is not const by default, hence the cast; inflate only reads through
        // it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        // One byte more than declared lets an overlong stream show itself: 5 declared bytes get a
        // 6-byte buffer, and a sixth byte makes deliver fail. It also gives a member of declared
        // size 0 a buffer that is not empty, which inflate needs to make progress.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
            std::min<std::uint64_t>(kZipReadPiece, member.uncompressedSize + 1)));
        for (;;) {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
                return memberError("sıkıştırılmış veri bozuk");
            }
            if (result == Z_MEM_ERROR) return memberError("açmak için bellek yetmedi");
            // Output is delivered before the end of the stream is tested, because the call that
            // returns Z_STREAM_END can also produce the last bytes.
            const std::size_t length = buffer.size() - stream.avail_out;
            if (length > 0) {
                if (auto status = deliver(buffer.data(), length); !status) return status;
            }
            if (result == Z_STREAM_END) break;
            // Output space was free, so inflate stopped for want of input.
            if (result == Z_BUF_ERROR) return memberError("sıkıştırılmış veri eksik");
        }
        // The Deflate stream marks its own end, so unread input means that the compressed size
        // does not match it.
        if (stream.avail_in != 0) return memberError("sıkıştırılmış verinin ardında fazladan bayt var");
    }

    // Catches content that is too short; deliver has already refused any excess.
    if (produced != member.uncompressedSize) return memberError("açılan veri bildirilen boyutla uyuşmuyor");
    if (crc != member.crc32) return memberError("CRC-32 değeri uyuşmuyor");
    return {};
}

// Text is returned only after the size and CRC-32 checks pass, and a partial text is dropped. The
// reservation is capped by the archive's size, so a 1 MB archive declaring 3 GB reserves 1 MB and
// append grows the string as data really arrives.
Result<std::string> ZipArchive::readMemberText(const ZipMember& member) const {
    std::string text;
    try {
        // The declared size is only a claim until the read confirms it.
        text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(member.uncompressedSize, bytes_.size())));
    } catch (const std::exception&) {
        return fail("paket üyesi okunamadı: " + tidora::quoted(member.name) + ": bellek yetmedi");
    }
    auto status = readMember(member, [&](std::span<const std::uint8_t> piece) -> Status {
        try {
            text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        } catch (const std::exception&) {
            return fail("paket üyesi okunamadı: " + tidora::quoted(member.name) + ": bellek yetmedi");
        }
        return {};
    });
    if (!status) return status.error();
    return text;
}

}  // namespace tidora::package
