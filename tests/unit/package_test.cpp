/*
 * Exercises the reading of a package appended to an installer, and the JSON and digests that
 * describe it. The first half builds installer files byte by byte, through small helpers that lay
 * out image, package, footer, footer length and magic, then damages one part at a time and checks
 * the exact error text. The fixture does this through a fake OS, while in-memory files check which
 * reads are made and how read errors travel. The second half covers the manifest: finding it in
 * the archive, encoding and decoding it, refusing bad values by key, and digesting its file list.
 */
#include "package/appended_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/sha256.h"
#include "os/fake/fake_os.h"
#include "package/manifest_json.h"
#include "tools/zip_writer.h"

namespace tidora::package {
namespace {

// The non-ASCII letters in the folder name make the tests that go through the fake OS depend on
// path conversion as well as on reading.
constexpr std::string_view kInstallerPath = R"(C:\Dağıtım\Installer.exe)";

// Writes the low byte first. The cast to unsigned comes before the shifting, so a negative length
// keeps its two's complement bytes: -5 becomes FB followed by seven FF bytes.
std::string le64(std::int64_t value) {
    std::string out;
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8) out += static_cast<char>(bits & 0xFF);
    return out;
}

std::string digestOf(std::string_view bytes) { return *sha256Hex(bytes); }

// Size and digest are both taken from the bytes passed in. A test that wants a mismatch therefore
// passes the original package here and appends a different one.
std::string footerFor(std::string_view package, std::int64_t version = 1) {
    return *encodeFooterJson({version, static_cast<std::int64_t>(package.size()), digestOf(package)});
}

// Members are written in the order given, and a repeated name is expected to be accepted. The
// manifest lookup test needs both properties, which is why this takes a vector of pairs and not a
// map.
std::string archive(const std::vector<std::pair<std::string, std::string>>& members) {
    tools::ZipWriter writer;
    for (const auto& [name, content] : members) EXPECT_TRUE(writer.add(name, content));
    return *writer.finish();
}

// The digest "abc" is not a real one, yet decoding this manifest is expected to succeed: decoding
// does not check the form of a file's digest. payloadTreeDigest is what refuses it, as the last
// test shows.
const std::string kManifestText = R"({
  "schema": "com.zenvora.tidora.package.v1",
  "product": {"name": "Zenvora Tidora", "version": "1.0.0", "main_exe": "ZenvoraTidora.exe"},
  "files": [{"path": "ZenvoraTidora.exe", "size": 3, "sha256": "abc"}]
})";

// An installer image, the package, its footer, the footer's length and the
// magic, in the order the installer's tail lays them out.
std::string installerFile(std::string_view image, std::string_view package, std::string_view footer) {
    // The reader has to work backwards from the end, since only the last part has a known place: a
    // magic of 12 bytes after a length of 8, so 20 bytes in total. The length field counts the
    // footer alone, without itself or the magic.
    return std::string(image) + std::string(package) + std::string(footer) +
           le64(static_cast<std::int64_t>(footer.size())) + std::string(kPackageMagic);
}

class AppendedPackageTest : public ::testing::Test {
protected:
    // Replaces whatever an earlier call left at the path, so one test can place several installers
    // in turn. The stream is a temporary that closes at the end of its statement, so the bytes are
    // on disk before read() opens the file. Binary mode keeps line-ending translation from
    // altering package bytes.
    void place(std::string_view bytes) {
        const auto host = *os.hostPath(kInstallerPath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
    }
    Result<AppendedPackage> read() { return readAppendedPackage(os, kInstallerPath); }

    os::FakeOs os;
    const std::string package = archive({{"zv-manifest.json", kManifestText}, {"license.txt", "lisans"}});
    // The filler contains neither the magic nor a footer, so the bare image serves as an installer
    // with nothing appended. It is 5003 bytes long, which leaves ample room for a wrong footer
    // length to point into.
    const std::string image = "MZ\x90" + std::string(5000, 'I');
};

TEST_F(AppendedPackageTest, ReadsTheVerifiedPackageBehindTheImage) {
    place(installerFile(image, package, footerFor(package)));
    // The explicit this-> is needed: the new variable is already in scope in its own initializer
    // and hides the member function of the same name.
    auto read = this->read();
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->bytes, package);
    EXPECT_EQ(read->version, 1);
    EXPECT_EQ(read->size, static_cast<std::int64_t>(package.size()));
    EXPECT_EQ(read->sha256, digestOf(package));

    // Feeds the extracted bytes straight into the manifest decoder, which shows that the cut-out
    // range is a complete archive and not merely bytes with the right digest.
    auto manifest = decodeManifest(read->bytes);
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->Product.Name, "Zenvora Tidora");
    ASSERT_EQ(manifest->Files.size(), 1u);
    EXPECT_EQ(manifest->Files[0].Path, "ZenvoraTidora.exe");
}

// The extra bytes end in the signature of a ZIP end record, a decoy for a reader that searches for
// an archive instead of computing its position. Version 7 must be passed through and not refused.
// In the second part the image is empty, so the package starts at offset 0, the lowest position
// that is still valid.
TEST_F(AppendedPackageTest, AcceptsOtherFooterVersionsAndBytesBeforeThePackage) {
    // Only the tail locates the package; what lies before it is the image's business.
    place(installerFile(image + std::string(777, '\0') + "PK\x05\x06", package, footerFor(package, 7)));
    auto read = this->read();
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->bytes, package);
    EXPECT_EQ(read->version, 7);

    // A package that is the whole file but for its tail is fine too.
    place(installerFile("", package, footerFor(package)));
    read = this->read();
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->bytes, package);
}

// Nothing is placed first, so the file does not exist. The expected error is fetched by opening
// the same path directly, which keeps the test free of the OS layer's wording and fails if the
// reader wraps the error in text of its own.
TEST_F(AppendedPackageTest, OpenErrorsComeBackUnchanged) {
    auto read = this->read();
    ASSERT_FALSE(read);
    const auto open = os.openForRead(kInstallerPath);
    ASSERT_FALSE(open);
    EXPECT_EQ(read.error(), open.error());
}

// The file is built by a function because the image and package belong to the fixture and exist
// only once a test runs. The error is the whole expected text, compared for equality.
struct BadFile {
    const char* what;
    std::function<std::string(const std::string& image, const std::string& package)> make;
    const char* error;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's label where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.what; }

class AppendedPackageRefusal : public AppendedPackageTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(AppendedPackageRefusal, FailsWithItsText) {
    place(GetParam().make(image, package));
    auto read = this->read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), GetParam().error);
}

// The footer text is free but its length field is right, so a refusal comes from what the footer
// says and not from where it lies.
std::string withFooterJson(const std::string& image, const std::string& package, const std::string& footer) {
    return installerFile(image, package, footer);
}

// Leaves out package and footer, because a bad length has to be refused before either matters. The
// bytes available to a footer are exactly those of the image argument: with an empty image even a
// length of 8 is too long, and with a full one the size plus 1 is the smallest excess.
std::string withLength(const std::string& image, std::int64_t length) {
    return image + le64(length) + std::string(kPackageMagic);
}

// The cases follow the file from its end inwards: too short for the tail, magic, footer length,
// footer JSON, package size, package position, digest. Each keeps the parts named before its own
// valid, so its message shows which check refused it. When adding a case, keep that property, or
// an earlier check will answer for it. The labels must stay distinct after the conversion below,
// since they become test names.
INSTANTIATE_TEST_SUITE_P(
    Package, AppendedPackageRefusal,
    ::testing::Values(
        BadFile{"empty", [](auto&, auto&) { return std::string(); }, "ZV paket bilgisi bulunamadı"},
        BadFile{"nineteen bytes", [](auto&, auto&) { return std::string(kPackageMagic) + "1234567"; },
                "ZV paket bilgisi bulunamadı"},
        BadFile{"installer with nothing appended", [](auto& image, auto&) { return image; },
                "ZV paket imzası bulunamadı"},
        BadFile{"magic in the wrong case",
                [](auto& image, auto& package) {
                    auto file = installerFile(image, package, footerFor(package));
                    file[file.size() - 1] = '?';
                    return file;
                },
                "ZV paket imzası bulunamadı"},
        BadFile{"twenty bytes, magic only", [](auto&, auto&) { return withLength("", 8); },
                "ZV paket footer bilgisi geçersiz"},
        BadFile{"footer length zero", [](auto& image, auto&) { return withLength(image, 0); },
                "ZV paket footer bilgisi geçersiz"},
        BadFile{"footer length negative", [](auto& image, auto&) { return withLength(image, -5); },
                "ZV paket footer bilgisi geçersiz"},
        BadFile{"footer length most negative",
                [](auto& image, auto&) { return withLength(image, std::numeric_limits<std::int64_t>::min()); },
                "ZV paket footer bilgisi geçersiz"},
        BadFile{"footer length one past the file",
                [](auto& image, auto&) { return withLength(image, static_cast<std::int64_t>(image.size()) + 1); },
                "ZV paket footer bilgisi geçersiz"},
        BadFile{"footer length largest",
                [](auto& image, auto&) { return withLength(image, std::numeric_limits<std::int64_t>::max()); },
                "ZV paket footer bilgisi geçersiz"},
        BadFile{"footer not JSON",
                [](auto& image, auto& package) { return withFooterJson(image, package, "{\"version\":1,"); },
                "ZV paket footer bilgisi çözümlenemedi: geçerli bir JSON metni değil"},
        BadFile{"footer an array", [](auto& image, auto& package) { return withFooterJson(image, package, "[1]"); },
                "ZV paket footer bilgisi çözümlenemedi: JSON nesnesi bekleniyordu"},
        BadFile{"footer size of the wrong type",
                [](auto& image, auto& package) {
                    return withFooterJson(image, package, R"({"package_size":"12","package_sha256":""})");
                },
                "ZV paket footer bilgisi çözümlenemedi: \"package_size\" alanı geçersiz: tam sayı bekleniyordu"},
        BadFile{"package size zero",
                [](auto& image, auto& package) {
                    // The digest "x" could not match either, but the expected message is about the
                    // size: a size of zero or less is refused before any hashing.
                    return withFooterJson(image, package, R"({"version":1,"package_size":0,"package_sha256":"x"})");
                },
                "ZV paket boyutu geçersiz"},
        BadFile{"package size negative",
                [](auto& image, auto& package) {
                    return withFooterJson(image, package, R"({"version":1,"package_size":-40,"package_sha256":"x"})");
                },
                "ZV paket boyutu geçersiz"},
        BadFile{"package size absent",
                [](auto& image, auto& package) { return withFooterJson(image, package, R"({"version":1})"); },
                "ZV paket boyutu geçersiz"},
        BadFile{"package size null",
                [](auto& image, auto& package) {
                    // An explicit null ends in the same message as a missing key, not in a
                    // wrong-type error as the quoted "12" does.
                    return withFooterJson(image, package, R"({"package_size":null})");
                },
                "ZV paket boyutu geçersiz"},
        BadFile{"package one byte before the file start",
                [](auto&, auto& package) {
                    // With no image and the package's first byte cut off, the footer still claims
                    // the full size. The start then works out at -1, the closest miss to the valid
                    // offset 0.
                    const std::string shorter = package.substr(1);
                    return withFooterJson(
                        "", shorter,
                        *encodeFooterJson({1, static_cast<std::int64_t>(package.size()), digestOf(package)}));
                },
                "ZV paket konumu geçersiz"},
        BadFile{"package size largest",
                [](auto& image, auto& package) {
                    // The largest size is positive, so it passes the size check and has to be
                    // caught by the position check. The arithmetic there must cope with it without
                    // overflowing.
                    return withFooterJson(
                        image, package,
                        *encodeFooterJson({1, std::numeric_limits<std::int64_t>::max(), digestOf(package)}));
                },
                "ZV paket konumu geçersiz"},
        BadFile{"one changed package byte",
                [](auto& image, auto& package) {
                    // Flipping one bit in the middle keeps the length, so size and position still
                    // hold and only the digest can reveal the change.
                    std::string changed = package;
                    changed[changed.size() / 2] ^= 1;
                    return installerFile(image, changed, footerFor(package));
                },
                "ZV paket hash doğrulaması başarısız"},
        BadFile{"upper-case digest",
                [](auto& image, auto& package) {
                    // The digest has the right value in the wrong letter case, so the comparison
                    // is exact on lower-case hex. The cast to unsigned char is what std::toupper
                    // requires, as a negative char would be undefined behaviour.
                    std::string digest = digestOf(package);
                    for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    return withFooterJson(
                        image, package, *encodeFooterJson({1, static_cast<std::int64_t>(package.size()), digest}));
                },
                "ZV paket hash doğrulaması başarısız"},
        BadFile{"digest absent",
                [](auto& image, auto& package) {
                    // A missing digest is not a decoding error. It is carried on and fails at the
                    // comparison, so a footer without one can't switch the check off.
                    return withFooterJson(image, package,
                                          R"({"package_size":)" + std::to_string(package.size()) + "}");
                },
                "ZV paket hash doğrulaması başarısız"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "footer
        // length zero" becomes footer_length_zero.
        std::string name;
        for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A file in memory that records every read, to see how the reader goes about it.
class RecordingFile final : public os::ReadableFile {
public:
    explicit RecordingFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Status readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Recorded before the range check, so a read that fails is counted too.
        reads.emplace_back(offset, out.size());
        // The offset is tested first, so the subtraction cannot wrap. Adding offset and length
        // instead could overflow and let a range beyond the end pass.
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return fail("kısa okuma");
        std::copy_n(bytes_.data() + offset, out.size(), reinterpret_cast<char*>(out.data()));
        return {};
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;

private:
    std::string bytes_;
};

TEST(Package, ReadsTailFooterAndPackageOnceEach) {
    const std::string package = archive({{"zv-manifest.json", "{}"}});
    const std::string footer = footerFor(package);
    const std::string image(300, 'I');
    RecordingFile file(installerFile(image, package, footer));
    ASSERT_TRUE(readAppendedPackage(file));
    const std::uint64_t size = file.size();
    // The order matters as well as the ranges: 20 bytes of tail, then the footer just before it,
    // then the package, which starts at 300 because that is the image's length.
    const std::vector<std::pair<std::uint64_t, std::size_t>> expected = {
        {size - 20, 20}, {size - 20 - footer.size(), footer.size()}, {image.size(), package.size()}};
    EXPECT_EQ(file.reads, expected);
}

TEST(Package, BadFooterLengthIsRefusedBeforeAnyFooterByteIsRead) {
    // The lengths sit on both sides of the valid range. 80 bytes lie before the tail, so 81 is one
    // too many.
    for (const std::int64_t length : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{81}}) {
        RecordingFile file(std::string(80, 'I') + le64(length) + std::string(kPackageMagic));
        auto read = readAppendedPackage(file);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text(), "ZV paket footer bilgisi geçersiz");
        // The single read is the tail. A second would mean that the length was used before it was
        // checked.
        EXPECT_EQ(file.reads.size(), 1u) << length;
    }
}

TEST(Package, ShortReadsFailWithTheReadersError) {
    // The file claims more bytes than it can deliver.
    class Shrinking final : public os::ReadableFile {
    public:
        std::uint64_t size() const override { return 1000; }
        // Fails on the first read whatever the range, so the size of 1000 only serves to get past
        // the check for files too short to hold a tail.
        Status readAt(std::uint64_t, std::span<std::uint8_t>) override { return fail("okuma yarıda kaldı"); }
    } file;
    auto read = readAppendedPackage(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "okuma yarıda kaldı");
}

TEST(Package, DecodeManifestTakesTheFirstExactlyNamedMember) {
    // The two texts differ only in the name, so the result tells which member was chosen. The
    // members ahead of the exact match carry the second text: ignoring case or comparing only the
    // last path element would yield "İkinci", as would taking the last duplicate.
    const std::string first = R"({"product":{"name":"Birinci"}})";
    const std::string second = R"({"product":{"name":"İkinci"}})";
    auto manifest = decodeManifest(archive({{"ZV-Manifest.json", second},
                                            {"payload/zv-manifest.json", second},
                                            {"zv-manifest.json", first},
                                            {"zv-manifest.json", second}}));
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->Product.Name, "Birinci");
}

TEST(Package, DecodeManifestFailures) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    std::string damaged = archive({{"zv-manifest.json", kManifestText}});
    // A ZIP local header has 30 fixed bytes, then the name, here the 16 characters of
    // "zv-manifest.json". With no extra field the data starts at 46, and the byte changed is
    // number 51. A longer member name would move this offset.
    damaged[30 + 16 + 5] ^= 0x55;  // inside the manifest's compressed data
    const std::vector<Case> cases = {
        {"manifest name in another case", archive({{"ZV-MANIFEST.JSON", kManifestText}, {"license.txt", "l"}}),
         "zv-manifest.json paket içinde bulunamadı"},
        {"no members", archive({}), "zv-manifest.json paket içinde bulunamadı"},
        {"not an archive", std::string(500, 'x'), "paket arşivi okunamadı: arşiv sonu kaydı bulunamadı"},
        {"damaged manifest", damaged, ""},
        {"manifest not JSON", archive({{"zv-manifest.json", "{\"schema\":"}}),
         "paket bildirimi çözümlenemedi: geçerli bir JSON metni değil"},
        {"manifest nested too deeply",
         archive({{"zv-manifest.json", R"({"schema":)" + std::string(50'000, '[') + std::string(50'000, ']') + "}"}}),
         "paket bildirimi çözümlenemedi: JSON metni en çok 128 düzey iç içe olabilir"},
        {"manifest value of the wrong type", archive({{"zv-manifest.json", R"({"install":{"require_admin":"true"}})"}}),
         "paket bildirimi çözümlenemedi: \"install.require_admin\" alanı geçersiz: true ya da false bekleniyordu"},
    };
    for (const auto& c : cases) {
        auto manifest = decodeManifest(c.bytes);
        ASSERT_FALSE(manifest) << c.what;
        // An empty error stands for a message whose end comes from the archive reader. Only the
        // part that names the member is compared then, so the exact cause of the damage is left
        // open.
        if (c.error.empty()) {
            EXPECT_TRUE(manifest.error().text().starts_with("paket üyesi okunamadı: \"zv-manifest.json\": "))
                << manifest.error().text();
        } else {
            EXPECT_EQ(manifest.error().text(), c.error) << c.what;
        }
    }
}

TEST(ManifestJson, FolderAndFileNamesThatNameADeviceAreRefused) {
    const std::string prefix = "paket bildirimi çözümlenemedi: ";
    const std::string detail = R"( alanı geçersiz: aygıt yolu (\\?\, \\.\, \??\) olamaz)";
    const struct {
        const char* json;
        const char* field;
    } cases[] = {
        {R"({"install":{"default_dir":"\\??\\C:\\Windows"}})", "install.default_dir"},
        {R"({"install":{"default_dir":"\\\\?\\C:\\Windows"}})", "install.default_dir"},
        {R"({"install":{"default_dir":"\\x\\..\\??\\C:\\Windows"}})", "install.default_dir"},
        {R"({"install":{"uninstall_file_name":"//./C:/Uninstall.exe"}})", "install.uninstall_file_name"},
        {R"({"product":{"main_exe":"\\??\\C:\\Windows\\x.exe"}})", "product.main_exe"},
        {R"({"brand":{"icon_path":"\\\\.\\C:\\x.ico"}})", "brand.icon_path"},
        {R"({"files":[{"path":"a.exe"},{"path":"\\x\\..\\??\\C:\\Windows\\x.dll"}]})", "files[1].path"},
    };
    for (const auto& c : cases) {
        const auto manifest = decodeManifestJson(c.json);
        ASSERT_FALSE(manifest) << c.json;
        EXPECT_EQ(manifest.error().text(), prefix + "\"" + c.field + "\"" + detail) << c.json;
    }
    // A folder with a "??" element below a drive names no device.
    EXPECT_TRUE(decodeManifestJson(R"({"install":{"default_dir":"C:\\x\\..\\??\\y"}})"));
}

// ---- the manifest and footer as JSON ----

Manifest fullManifest() {
    // The sections are filled by position, so reordering fields in the structs would silently
    // shift values here. The license text mixes quotes, a line break, angle brackets and non-ASCII
    // letters to test escaping, and the second file has a size of -1 and no digest to show that
    // encoding does not judge them.
    Manifest manifest;
    manifest.Schema = std::string(SchemaV1);
    manifest.GeneratedAt = "2025-03-14T09:26:53+03:00";
    manifest.Product = {"Zenvora Tidora", "1.0.0", "Zenvora", "Zenvora", "ZenvoraTidora.exe"};
    manifest.Install = {R"(C:\Program Files\%CompanyName%\%ProductName%)", true, true, false, true, "Uninstall.exe"};
    manifest.Payload = {"sha256-tree-v1", std::string(64, 'a')};
    manifest.Brand = {"", "Lisans: \"çğış\"\n<ok>", ""};
    manifest.Files = {PayloadFile{"ZenvoraTidora.exe", 8'123'456, std::string(64, 'b')},
                      PayloadFile{"lib/ç.dll", -1, ""}};
    return manifest;
}

TEST(ManifestJson, EncodesEveryKeyInOrderWithTwoSpaceIndentation) {
    auto text = encodeManifestJson(fullManifest());
    ASSERT_TRUE(text) << text.error().text();
    // Compared character by character, so key order, indentation and escaping are all fixed. Angle
    // brackets and Turkish letters must appear as they are, while quotes, backslashes and line
    // breaks are escaped.
    EXPECT_EQ(*text, R"({
  "schema": "com.zenvora.tidora.package.v1",
  "generated_at": "2025-03-14T09:26:53+03:00",
  "product": {
    "name": "Zenvora Tidora",
    "version": "1.0.0",
    "publisher": "Zenvora",
    "company": "Zenvora",
    "main_exe": "ZenvoraTidora.exe"
  },
  "install": {
    "default_dir": "C:\\Program Files\\%CompanyName%\\%ProductName%",
    "require_admin": true,
    "desktop_shortcut": true,
    "start_menu": false,
    "run_after_install": true,
    "uninstall_file_name": "Uninstall.exe"
  },
  "payload": {
    "hash_algorithm": "sha256-tree-v1",
    "hash": ")" + std::string(64, 'a') + R"("
  },
  "brand": {
    "theme": "",
    "license_text": "Lisans: \"çğış\"\n<ok>",
    "icon_path": ""
  },
  "files": [
    {
      "path": "ZenvoraTidora.exe",
      "size": 8123456,
      "sha256": ")" + std::string(64, 'b') + R"("
    },
    {
      "path": "lib/ç.dll",
      "size": -1,
      "sha256": ""
    }
  ]
})");

    // Decoding and encoding again must give the same text, which shows a lost field without
    // comparing the structs one by one.
    auto back = decodeManifestJson(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*encodeManifestJson(*back), *text);
}

// A list that was never set and one that is set but empty are different states, and both must
// survive a round trip: null decodes to unset, [] to set.
TEST(ManifestJson, UnsetFileListIsNullAndEmptyOneAnArray) {
    Manifest manifest;
    auto text = encodeManifestJson(manifest);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->ends_with("\n  \"files\": null\n}")) << *text;
    EXPECT_FALSE(decodeManifestJson(*text)->Files.isSet());

    manifest.Files = List<PayloadFile>::empty();
    text = encodeManifestJson(manifest);
    EXPECT_TRUE(text->ends_with("\n  \"files\": []\n}")) << *text;
    EXPECT_TRUE(decodeManifestJson(*text)->Files.isSet());
}

TEST(ManifestJson, TextThatIsNotUtf8IsRefusedNotAltered) {
    Manifest manifest = fullManifest();
    // The byte FF can't occur in UTF-8. Encoding must fail and name the field, because replacing
    // the byte would write a manifest that differs from the one given.
    manifest.Brand.LicenseText = "Lisans \xFF";
    auto text = encodeManifestJson(manifest);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(), "paket bildirimi yazılamadı: \"brand.license_text\" alanı geçerli UTF-8 değil");

    manifest = fullManifest();
    // These three bytes would decode to U+D800. They have the shape of a valid sequence, so a
    // check of lead and continuation bytes alone would let them through.
    manifest.Files.mutableItems()[1].Path = "lib/\xED\xA0\x80.dll";  // an encoded surrogate
    text = encodeManifestJson(manifest);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(), "paket bildirimi yazılamadı: \"files[1].path\" alanı geçerli UTF-8 değil");
}

TEST(ManifestJson, DecodesLenientlyOnKeys) {
    // Covers keys in other letter case, unknown keys and nulls in one text. A null leaves the
    // field or the whole section at its default, and a null list element still takes its place, so
    // the list has two entries and later indexes don't shift.
    auto manifest = decodeManifestJson(R"({
        "SCHEMA": "s",
        "extra": {"anything": [1, 2]},
        "Product": {"Name": "Ürün", "main_EXE": "a.exe", "unknown": true},
        "install": null,
        "payload": {"hash": null, "HASH_ALGORITHM": "sha256-tree-v1"},
        "files": [{"Path": "x.exe", "SIZE": 5}, null]
    })");
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->Schema, "s");
    EXPECT_EQ(manifest->Product.Name, "Ürün");
    EXPECT_EQ(manifest->Product.MainEXE, "a.exe");
    EXPECT_EQ(manifest->Product.Version, "");
    EXPECT_FALSE(manifest->Install.DesktopShortcut);
    EXPECT_EQ(manifest->Install.DefaultDir, "");
    EXPECT_EQ(manifest->Payload.HashAlgorithm, "sha256-tree-v1");
    EXPECT_EQ(manifest->Payload.Hash, "");
    ASSERT_EQ(manifest->Files.size(), 2u);
    EXPECT_EQ(manifest->Files[0], (PayloadFile{"x.exe", 5, ""}));
    EXPECT_EQ(manifest->Files[1], PayloadFile{});
    EXPECT_FALSE(decodeManifestJson("{}")->Files.isSet());
}

TEST(ManifestJson, ExactKeyWinsOverOneInAnotherCase) {
    // Both orders are tried because taking either the first or the last match would pass one of
    // them by luck.
    for (const auto* text : {R"({"product":{"NAME":"büyük","name":"tam"}})",
                             R"({"product":{"name":"tam","Name":"büyük"}})"}) {
        auto manifest = decodeManifestJson(text);
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->Product.Name, "tam") << text;
    }
    // Letter case beyond ASCII folds too: U+212A KELVIN SIGN is a capital k.
    auto manifest = decodeManifestJson("{\"install\":{\"des\xE2\x84\xAAtop_shortcut\":true}}");
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->Install.DesktopShortcut);
}

TEST(ManifestJson, ValuesOfTheWrongTypeNameTheirKey) {
    // The key in the message is the schema's own spelling, not the one in the text: "Schema" is
    // reported as "schema". List positions count from 0. A size must be written as an integer, so
    // 2.0 is refused despite its whole value, and integers just beyond 64 bits get a range error
    // instead of being rounded or wrapped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"schema":5})", R"("schema" alanı geçersiz: metin bekleniyordu)"},
        {R"({"Schema":true})", R"("schema" alanı geçersiz: metin bekleniyordu)"},
        {R"({"product":"Zenvora"})", R"("product" alanı geçersiz: nesne bekleniyordu)"},
        {R"({"install":{"require_admin":"true"}})", R"("install.require_admin" alanı geçersiz: true ya da false bekleniyordu)"},
        {R"({"install":{"start_menu":1}})", R"("install.start_menu" alanı geçersiz: true ya da false bekleniyordu)"},
        {R"({"files":{}})", R"("files" alanı geçersiz: liste bekleniyordu)"},
        {R"({"files":[{},"x"]})", R"("files[1]" alanı geçersiz: nesne bekleniyordu)"},
        {R"({"files":[{"size":"5"}]})", R"("files[0].size" alanı geçersiz: tam sayı bekleniyordu)"},
        {R"({"files":[{"size":1.5}]})", R"("files[0].size" alanı geçersiz: tam sayı bekleniyordu)"},
        {R"({"files":[{"size":2.0}]})", R"("files[0].size" alanı geçersiz: tam sayı bekleniyordu)"},
        {R"({"files":[{"size":9223372036854775808}]})", R"("files[0].size" alanı geçersiz: tam sayı aralığın dışında)"},
        {R"({"files":[{"size":-9223372036854775809}]})", R"("files[0].size" alanı geçersiz: tam sayı aralığın dışında)"},
        {R"({"files":[{"size":100000000000000000000000}]})", R"("files[0].size" alanı geçersiz: tam sayı aralığın dışında)"},
        {R"({"brand":{"license_text":["a"]}})", R"("brand.license_text" alanı geçersiz: metin bekleniyordu)"},
        {R"([])", "JSON nesnesi bekleniyordu"},
        {R"("metin")", "JSON nesnesi bekleniyordu"},
    };
    for (const auto& [text, error] : cases) {
        auto manifest = decodeManifestJson(text);
        ASSERT_FALSE(manifest) << text;
        EXPECT_EQ(manifest.error().text(), "paket bildirimi çözümlenemedi: " + error) << text;
    }
}

TEST(ManifestJson, SixtyFourBitSizesAtBothEnds) {
    // These are the last values that fit. One further in either direction is refused in the test
    // above.
    auto manifest = decodeManifestJson(R"({"files":[{"size":9223372036854775807},{"size":-9223372036854775808}]})");
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->Files[0].Size, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(manifest->Files[1].Size, std::numeric_limits<std::int64_t>::min());
}

TEST(FooterJson, CompactInTableOrder) {
    const std::string digest = digestOf("paket");
    auto text = encodeFooterJson({1, 8'123'456, digest});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"version":1,"package_size":8123456,"package_sha256":")" + digest + "\"}");
    // The text around the digest takes 54 characters before it, with a one-digit version and a
    // seven-digit size, and 2 after it: 54 + 64 + 2 = 120.
    EXPECT_EQ(text->size(), 120u);  // as in a shipped installer of a few megabytes

    auto back = decodeFooterJson(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Version, 1);
    EXPECT_EQ(back->PackageSize, 8'123'456);
    EXPECT_EQ(back->PackageSHA256, digest);
}

TEST(PayloadTreeDigest, FollowsTheListOrder) {
    // Reference values computed outside this code base.
    const std::string one = "7692c3ad3540bb803c020b3aee66cd8887123234ea0c6e7143c0add73ff431ed";
    const std::string two = "3fc4ccfe745870e2c0d99f71f30ff0656c8dedd41cc1d7d3d376b0dbe685e2f3";
    const List<PayloadFile> files = {PayloadFile{"bin/Tidora.exe", 10, one}, PayloadFile{"çevre/İ.dll", 99, two}};
    EXPECT_EQ(*payloadTreeDigest(files), "b8e6d39d9d41e0cc7e1b2b03ffab7499306af9783f07ff87e7197ed52daaf595");

    // Sizes do not take part; order does.
    const List<PayloadFile> resized = {PayloadFile{"bin/Tidora.exe", 1, one}, PayloadFile{"çevre/İ.dll", 2, two}};
    EXPECT_EQ(*payloadTreeDigest(resized), *payloadTreeDigest(files));
    // Same entries in reverse. A caller that rebuilds the list must therefore keep its order, or
    // the digest will no longer match.
    const List<PayloadFile> swapped = {files[1], files[0]};
    EXPECT_NE(*payloadTreeDigest(swapped), *payloadTreeDigest(files));

    EXPECT_EQ(*payloadTreeDigest(List<PayloadFile>::empty()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The explicit length of 3 keeps the zero byte in the path, as the literal would otherwise end
// after "a". The digest must be exactly 64 lower-case hex digits: upper case, 63 digits and an
// empty text are each refused, with the entry's index in the message.
TEST(PayloadTreeDigest, RefusesEntriesThatWouldMakeItAmbiguous) {
    const std::string digest(64, 'c');
    const std::vector<std::pair<PayloadFile, std::string>> cases = {
        {{std::string("a\0b", 3), 1, digest}, "\"files[0].path\" alanında sıfır baytı var"},
        {{"a", 1, std::string(64, 'C')}, "\"files[0].sha256\" alanı 64 küçük harfli onaltılık rakam değil"},
        {{"a", 1, std::string(63, 'c')}, "\"files[0].sha256\" alanı 64 küçük harfli onaltılık rakam değil"},
        {{"a", 1, ""}, "\"files[0].sha256\" alanı 64 küçük harfli onaltılık rakam değil"},
    };
    for (const auto& [file, error] : cases) {
        auto result = payloadTreeDigest(List<PayloadFile>{file});
        ASSERT_FALSE(result) << error;
        EXPECT_EQ(result.error().text(), "yük özeti hesaplanamadı: " + error);
    }
}

}  // namespace
}  // namespace tidora::package
