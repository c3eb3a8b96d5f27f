#include "package/appended_package.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/sha256.h"
#include "package/manifest_json.h"
#include "package/zip_reader.h"

namespace tidora::package {
namespace {

constexpr std::uint64_t kTailSize = 20;  // footer length, then the magic

// A manifest is a few kilobytes; a member that claims far more is not one.
constexpr std::uint64_t kMaxManifestSize = 64u << 20;

std::int64_t readLittleEndian64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return static_cast<std::int64_t>(value);
}

Status readInto(os::ReadableFile& file, std::uint64_t offset, std::string& out) {
    return file.readAt(offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
}

// A buffer of size bytes, or an error when memory runs out.
Result<std::string> allocate(std::uint64_t size) {
    try {
        if (size > std::string().max_size()) throw std::length_error("package");
        return std::string(static_cast<std::size_t>(size), '\0');
    } catch (const std::exception&) {
        return fail("ZV paketi için bellek ayrılamadı");
    }
}

}  // namespace

Result<AppendedPackage> readAppendedPackage(const os::FileSystem& fs, std::string_view path) {
    auto file = fs.openForRead(path);
    if (!file) return file.error();
    return readAppendedPackage(**file);
}

Result<AppendedPackage> readAppendedPackage(os::ReadableFile& file) {
    const std::uint64_t fileSize = file.size();
    if (fileSize < kTailSize) return fail("ZV paket bilgisi bulunamadı");

    std::array<std::uint8_t, kTailSize> tail{};
    if (auto status = file.readAt(fileSize - kTailSize, tail); !status) return status.error();
    if (std::memcmp(tail.data() + 8, kPackageMagic.data(), kPackageMagic.size()) != 0) {
        return fail("ZV paket imzası bulunamadı");
    }

    // Everything below stays unsigned once each quantity is known to fit, so
    // no subtraction can wrap for a huge footer length or package size.
    const std::int64_t footerLength = readLittleEndian64(tail.data());
    const std::uint64_t beforeTail = fileSize - kTailSize;
    if (footerLength <= 0 || static_cast<std::uint64_t>(footerLength) > beforeTail) {
        return fail("ZV paket footer bilgisi geçersiz");
    }
    const auto footerStart = beforeTail - static_cast<std::uint64_t>(footerLength);

    auto footerBytes = allocate(static_cast<std::uint64_t>(footerLength));
    if (!footerBytes) return footerBytes.error();
    if (auto status = readInto(file, footerStart, *footerBytes); !status) return status.error();
    auto footer = decodeFooterJson(*footerBytes);
    if (!footer) return footer.error();

    if (footer->PackageSize <= 0) return fail("ZV paket boyutu geçersiz");
    const auto packageSize = static_cast<std::uint64_t>(footer->PackageSize);
    if (packageSize > footerStart) return fail("ZV paket konumu geçersiz");
    const std::uint64_t packageStart = footerStart - packageSize;

    auto bytes = allocate(packageSize);
    if (!bytes) return bytes.error();
    if (auto status = readInto(file, packageStart, *bytes); !status) return status.error();

    auto digest = sha256Hex(*bytes);
    if (!digest) return digest.error();
    if (*digest != footer->PackageSHA256) return fail("ZV paket hash doğrulaması başarısız");

    AppendedPackage package;
    package.bytes = std::move(*bytes);
    package.version = footer->Version;
    package.size = footer->PackageSize;
    package.sha256 = std::move(footer->PackageSHA256);
    return package;
}

Result<Manifest> decodeManifest(std::string_view packageBytes) {
    auto archive = ZipArchive::open(packageBytes);
    if (!archive) return archive.error();
    const auto& members = archive->members();
    const auto manifestMember = std::find_if(members.begin(), members.end(),
                                             [](const ZipMember& member) { return member.name == kManifestMember; });
    if (manifestMember == members.end()) return fail("zv-manifest.json paket içinde bulunamadı");
    if (manifestMember->uncompressedSize > kMaxManifestSize) return fail("zv-manifest.json paket içinde çok büyük");
    auto text = archive->readMemberText(*manifestMember);
    if (!text) return text.error();
    return decodeManifestJson(*text);
}

}  // namespace tidora::package
