#include "package/zip_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tools/zip_writer.h"

namespace tidora::package {
namespace {

using tools::ZipMemberOptions;
using tools::ZipWriter;

constexpr ZipMemberOptions kStored{0, false};
constexpr ZipMemberOptions kDeflate{8, false};
constexpr ZipMemberOptions kDeflateWithDescriptor{8, true};

void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Text that Deflate cannot shrink much, so sizes stay realistic.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// An archive plus where its parts landed.
struct Built {
    std::string bytes;
    std::vector<tools::ZipWrittenMember> members;
    std::size_t end = 0;  // end-of-central-directory record
};

Built build(const std::vector<std::tuple<std::string, std::string, ZipMemberOptions>>& entries,
            std::string_view comment = {}) {
    ZipWriter writer;
    for (const auto& [name, content, options] : entries) EXPECT_TRUE(writer.add(name, content, options));
    auto bytes = writer.finish(comment);
    EXPECT_TRUE(bytes);
    return {*bytes, writer.written(), writer.endRecordOffset()};
}

Result<std::string> readAll(const ZipArchive& archive, const ZipMember& member) {
    return archive.readMemberText(member);
}

TEST(ZipReader, StoredAndDeflateMembersReadBackInDirectoryOrder) {
    const std::string large = noise(3 * 1024 * 1024 + 17, 1) + std::string(2 * 1024 * 1024, 'z');
    const Built built = build({{"zv-manifest.json", R"({"schema":"x"})", kDeflate},
                               {"license.txt", "Lisans metni: çğıöşü", kStored},
                               {"empty-stored", "", kStored},
                               {"empty-deflate", "", kDeflate},
                               {"payload/Alt Klasör/İçerik.exe", large, kDeflateWithDescriptor},
                               {"payload/raw.bin", noise(70000, 2), kStored}});
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_TRUE(archive) << archive.error().text();

    const std::vector<std::string> expected = {
        R"({"schema":"x"})", "Lisans metni: çğıöşü", "", "", large, noise(70000, 2)};
    ASSERT_EQ(archive->members().size(), expected.size());
    EXPECT_EQ(archive->members()[4].name, "payload/Alt Klasör/İçerik.exe");
    EXPECT_EQ(archive->members()[1].method, 0);
    EXPECT_EQ(archive->members()[4].method, 8);
    EXPECT_EQ(archive->members()[4].uncompressedSize, large.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto content = readAll(*archive, archive->members()[i]);
        ASSERT_TRUE(content) << content.error().text();
        EXPECT_EQ(*content, expected[i]) << archive->members()[i].name;
    }
}

TEST(ZipReader, LargeMembersArriveInPiecesOfAtMostOneMebibyte) {
    const std::string large = std::string(5 * 1024 * 1024 + 3, 'a');
    for (const auto options : {kStored, kDeflate}) {
        const Built built = build({{"big", large, options}});
        auto archive = ZipArchive::open(built.bytes);
        ASSERT_TRUE(archive);
        std::size_t pieces = 0;
        std::size_t total = 0;
        auto status = archive->readMember(archive->members()[0], [&](std::span<const std::uint8_t> piece) -> Status {
            EXPECT_GT(piece.size(), 0u);
            EXPECT_LE(piece.size(), kZipReadPiece);
            ++pieces;
            total += piece.size();
            return {};
        });
        ASSERT_TRUE(status) << status.error().text();
        EXPECT_EQ(total, large.size());
        EXPECT_GE(pieces, 6u);
    }
}

TEST(ZipReader, SinkErrorStopsTheReadAndComesBackUnchanged) {
    const Built built = build({{"big", noise(3 * 1024 * 1024, 3), kDeflate}});
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_TRUE(archive);
    int calls = 0;
    auto status = archive->readMember(archive->members()[0], [&](std::span<const std::uint8_t>) -> Status {
        ++calls;
        return fail("disk dolu");
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "disk dolu");
    EXPECT_EQ(calls, 1);
}

TEST(ZipReader, CommentsAreSkippedEvenWhenTheyHoldTheEndSignature) {
    const std::string comment = std::string("PK\x05\x06", 4) + std::string(40, 'c');
    const Built built = build({{"a", "alfa", kDeflate}}, comment);
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    EXPECT_EQ(*readAll(*archive, archive->members()[0]), "alfa");

    const Built longest = build({{"a", "alfa", kStored}}, std::string(0xFFFF, 'k'));
    EXPECT_TRUE(ZipArchive::open(longest.bytes));
}

// Damage done to a two-member archive ("first" deflated, "second" stored)
// and the error the reader must give.
struct Damage {
    const char* what;
    std::function<void(std::string&, const Built&)> apply;
    const char* error;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.what; }

class ZipOpenDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ZipOpenDamage, IsRefusedWhenOpening) {
    Built built = build({{"first", noise(5000, 4), kDeflate}, {"second", "ikinci", kStored}});
    GetParam().apply(built.bytes, built);
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().text(), std::string("paket arşivi okunamadı: ") + GetParam().error);
}

const std::size_t kEntries = 10, kDirectorySize = 12, kDirectoryOffset = 16, kCommentLength = 20;

INSTANTIATE_TEST_SUITE_P(
    ZipReader, ZipOpenDamage,
    ::testing::Values(
        Damage{"empty", [](std::string& b, const Built&) { b.clear(); }, "arşiv sonu kaydı bulunamadı"},
        Damage{"shorter than an end record", [](std::string& b, const Built&) { b = b.substr(b.size() - 21); },
               "arşiv sonu kaydı bulunamadı"},
        Damage{"trailing byte", [](std::string& b, const Built&) { b += 'x'; }, "arşiv sonu kaydı bulunamadı"},
        Damage{"comment length past the end",
               [](std::string& b, const Built& x) { put16(b, x.end + kCommentLength, 1); },
               "arşiv sonu kaydı bulunamadı"},
        Damage{"directory offset past the end record",
               [](std::string& b, const Built& x) { put32(b, x.end + kDirectoryOffset, x.end + 1); },
               "merkezi dizin arşivin dışına taşıyor"},
        Damage{"directory offset far outside",
               [](std::string& b, const Built& x) { put32(b, x.end + kDirectoryOffset, 0xFFFFFF00); },
               "merkezi dizin arşivin dışına taşıyor"},
        Damage{"directory size past the end record",
               [](std::string& b, const Built& x) {
                   put32(b, x.end + kDirectorySize, get32(b, x.end + kDirectorySize) + 1);
               },
               "merkezi dizin arşivin dışına taşıyor"},
        Damage{"one member more than recorded",
               [](std::string& b, const Built& x) {
                   put16(b, x.end + kEntries - 2, 3);
                   put16(b, x.end + kEntries, 3);
               },
               "merkezi dizin kaydı bozuk"},
        Damage{"one member fewer than recorded",
               [](std::string& b, const Built& x) {
                   put16(b, x.end + kEntries - 2, 1);
                   put16(b, x.end + kEntries, 1);
               },
               "merkezi dizin boyutu üye sayısıyla uyuşmuyor"},
        Damage{"name length beyond the directory",
               [](std::string& b, const Built& x) { put16(b, x.members[1].centralHeaderOffset + 28, 0xFFFF); },
               "merkezi dizin kaydı bozuk"},
        Damage{"directory signature overwritten",
               [](std::string& b, const Built& x) { b[x.members[0].centralHeaderOffset] = 'X'; },
               "merkezi dizin kaydı bozuk"},
        Damage{"second disk", [](std::string& b, const Built& x) { put16(b, x.end + 4, 1); },
               "çok parçalı arşivler desteklenmiyor"},
        Damage{"member counts differ per disk", [](std::string& b, const Built& x) { put16(b, x.end + 8, 1); },
               "çok parçalı arşivler desteklenmiyor"},
        Damage{"ZIP64 member count", [](std::string& b, const Built& x) { put16(b, x.end + kEntries, 0xFFFF); },
               "ZIP64 arşivleri desteklenmiyor"},
        Damage{"ZIP64 directory offset",
               [](std::string& b, const Built& x) { put32(b, x.end + kDirectoryOffset, 0xFFFFFFFF); },
               "ZIP64 arşivleri desteklenmiyor"},
        Damage{"ZIP64 member size",
               [](std::string& b, const Built& x) { put32(b, x.members[0].centralHeaderOffset + 24, 0xFFFFFFFF); },
               "ZIP64 arşivleri desteklenmiyor"},
        Damage{"ZIP64 locator before the end record",
               [](std::string& b, const Built& x) {
                   // The locator's 20 bytes replace the tail of the last directory record's name.
                   std::string padded = b.substr(0, x.end) + std::string(20, '\0') + b.substr(x.end);
                   put32(padded, x.end, 0x07064b50);
                   b = padded;
               },
               "ZIP64 arşivleri desteklenmiyor"},
        Damage{"zero byte in a name",
               [](std::string& b, const Built& x) { b[x.members[1].centralHeaderOffset + 46 + 2] = '\0'; },
               "üye adında sıfır baytı var"}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

class ZipReadDamage : public ::testing::TestWithParam<Damage> {};

// The damage is made either in the bytes or in the member record the caller
// hands over; both must be caught before anything outside the buffer is read.
TEST_P(ZipReadDamage, IsRefusedWhenReading) {
    Built built = build({{"first", noise(5000, 5) + std::string(5000, 'r'), kDeflate}, {"second", "ikinci", kStored}});
    GetParam().apply(built.bytes, built);
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_TRUE(archive) << archive.error().text();
    const ZipMember& member = archive->members()[0];
    std::string delivered;
    auto status = archive->readMember(member, [&](std::span<const std::uint8_t> piece) -> Status {
        delivered.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), std::string("paket üyesi okunamadı: \"first\": ") + GetParam().error);
    EXPECT_LE(delivered.size(), member.uncompressedSize);
}

// Offsets inside a central directory record and a local header.
const std::size_t kCentralFlags = 8, kCentralMethod = 10, kCentralCrc = 16, kCentralCompressed = 20,
                  kCentralSize = 24, kCentralOffset = 42;
const std::size_t kLocalMethod = 8, kLocalNameLength = 26, kLocalExtraLength = 28;

void adjust32(std::string& b, std::size_t at, std::int64_t by) {
    put32(b, at, static_cast<std::uint32_t>(get32(b, at) + by));
}

INSTANTIATE_TEST_SUITE_P(
    ZipReader, ZipReadDamage,
    ::testing::Values(
        Damage{"CRC recorded wrong",
               [](std::string& b, const Built& x) { adjust32(b, x.members[0].centralHeaderOffset + kCentralCrc, 1); },
               "CRC-32 değeri uyuşmuyor"},
        Damage{"declared one byte larger",
               [](std::string& b, const Built& x) { adjust32(b, x.members[0].centralHeaderOffset + kCentralSize, 1); },
               "açılan veri bildirilen boyutla uyuşmuyor"},
        Damage{"declared one byte smaller",
               [](std::string& b, const Built& x) { adjust32(b, x.members[0].centralHeaderOffset + kCentralSize, -1); },
               "açılan veri bildirilen boyutla uyuşmuyor"},
        Damage{"declared far smaller",
               [](std::string& b, const Built& x) { put32(b, x.members[0].centralHeaderOffset + kCentralSize, 10); },
               "açılan veri bildirilen boyutla uyuşmuyor"},
        Damage{"truncated Deflate stream",
               [](std::string& b, const Built& x) {
                   adjust32(b, x.members[0].centralHeaderOffset + kCentralCompressed, -10);
               },
               "sıkıştırılmış veri eksik"},
        Damage{"Deflate stream with nothing at all",
               [](std::string& b, const Built& x) { put32(b, x.members[0].centralHeaderOffset + kCentralCompressed, 0); },
               "sıkıştırılmış veri eksik"},
        Damage{"invalid Deflate block type",
               [](std::string& b, const Built& x) { b[x.members[0].dataOffset] = '\x07'; },
               "sıkıştırılmış veri bozuk"},
        Damage{"bytes behind the Deflate stream",
               [](std::string& b, const Built& x) {
                   adjust32(b, x.members[0].centralHeaderOffset + kCentralCompressed, 1);
               },
               "sıkıştırılmış verinin ardında fazladan bayt var"},
        Damage{"data reaching past the archive",
               [](std::string& b, const Built& x) {
                   put32(b, x.members[0].centralHeaderOffset + kCentralCompressed, 0xFFFFFF00);
               },
               "üye verisi arşivin dışına taşıyor"},
        Damage{"local header offset outside",
               [](std::string& b, const Built& x) {
                   put32(b, x.members[0].centralHeaderOffset + kCentralOffset, static_cast<std::uint32_t>(b.size() - 29));
               },
               "yerel başlık arşivin dışında"},
        Damage{"local header offset far outside",
               [](std::string& b, const Built& x) { put32(b, x.members[0].centralHeaderOffset + kCentralOffset, 0xFFFFFFF0); },
               "yerel başlık arşivin dışında"},
        Damage{"local header offset off by one",
               [](std::string& b, const Built& x) { adjust32(b, x.members[0].centralHeaderOffset + kCentralOffset, 1); },
               "yerel başlık imzası bulunamadı"},
        Damage{"local name length past the end",
               [](std::string& b, const Built& x) { put16(b, x.members[0].localHeaderOffset + kLocalNameLength, 0xFFFF); },
               "yerel başlık arşivin dışında"},
        Damage{"local extra length past the end",
               [](std::string& b, const Built& x) { put16(b, x.members[0].localHeaderOffset + kLocalExtraLength, 0xFFFF); },
               "yerel başlık arşivin dışında"},
        Damage{"local name differs",
               [](std::string& b, const Built& x) { b[x.members[0].localHeaderOffset + 30] = 'F'; },
               "yerel başlık merkezi dizinle uyuşmuyor"},
        Damage{"local method differs",
               [](std::string& b, const Built& x) { put16(b, x.members[0].localHeaderOffset + kLocalMethod, 0); },
               "yerel başlık merkezi dizinle uyuşmuyor"},
        Damage{"encrypted",
               [](std::string& b, const Built& x) { put16(b, x.members[0].centralHeaderOffset + kCentralFlags, 0x0801); },
               "şifreli üyeler desteklenmiyor"},
        Damage{"encrypted in the local header only",
               [](std::string& b, const Built& x) { put16(b, x.members[0].localHeaderOffset + 6, 0x0801); },
               "şifreli üyeler desteklenmiyor"},
        Damage{"another method",
               [](std::string& b, const Built& x) {
                   put16(b, x.members[0].centralHeaderOffset + kCentralMethod, 12);
                   put16(b, x.members[0].localHeaderOffset + kLocalMethod, 12);
               },
               "desteklenmeyen sıkıştırma yöntemi 12"},
        Damage{"stored with two different sizes",
               [](std::string& b, const Built& x) {
                   put16(b, x.members[0].centralHeaderOffset + kCentralMethod, 0);
                   put16(b, x.members[0].localHeaderOffset + kLocalMethod, 0);
               },
               "açılan veri bildirilen boyutla uyuşmuyor"}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ZipReader, ChangedStoredByteFailsItsCrc) {
    Built built = build({{"second", "ikinci üye", kStored}});
    built.bytes[built.members[0].dataOffset + 2] ^= 0x20;
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_TRUE(archive);
    auto content = readAll(*archive, archive->members()[0]);
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error().text(), "paket üyesi okunamadı: \"second\": CRC-32 değeri uyuşmuyor");
}

TEST(ZipReader, DataDescriptorMembersTrustTheCentralDirectory) {
    Built built = build({{"d", noise(4000, 6), kDeflateWithDescriptor}});
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(*readAll(*archive, archive->members()[0]), noise(4000, 6));

    // The descriptor behind the data is not consulted; the directory is.
    adjust32(built.bytes, built.members[0].centralHeaderOffset + kCentralCrc, 1);
    auto damaged = ZipArchive::open(built.bytes);
    ASSERT_TRUE(damaged);
    auto content = readAll(*damaged, damaged->members()[0]);
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error().text(), "paket üyesi okunamadı: \"d\": CRC-32 değeri uyuşmuyor");
}

TEST(ZipReader, MemberRecordsFromElsewhereAreBoundsChecked) {
    const Built built = build({{"a", "alfa", kStored}});
    auto archive = ZipArchive::open(built.bytes);
    ASSERT_TRUE(archive);
    ZipMember forged = archive->members()[0];
    forged.localHeaderOffset = std::uint64_t{1} << 62;
    auto status = archive->readMemberText(forged);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "paket üyesi okunamadı: \"a\": yerel başlık arşivin dışında");

    forged = archive->members()[0];
    forged.compressedSize = forged.uncompressedSize = ~std::uint64_t{0};
    status = archive->readMemberText(forged);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "paket üyesi okunamadı: \"a\": üye verisi arşivin dışına taşıyor");
}

}  // namespace
}  // namespace tidora::package
