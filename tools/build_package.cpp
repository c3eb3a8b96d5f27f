// Builds Installer.exe with its appended package: a copy of the installer
// image, then the ZIP archive, the footer, the footer's length and the magic.
// The result is read back through the installer's own reader before it is
// left in place.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "common/sha256.h"
#include "common/time_format.h"
#include "common/utf.h"
#include "package/appended_package.h"
#include "package/manifest_json.h"
#include "package/zip_reader.h"
#include "tools/zip_writer.h"

namespace tidora::tools {
namespace {

constexpr std::string_view kUsage =
    "usage: build_package --installer Installer.exe --uninstaller Uninstall.exe --program ZenvoraTidora.exe\n"
    "                     --license license.txt --output dist/Installer.exe\n"
    "                     [--version 1.0.0] [--generated-at 2025-03-14T09:26:53+03:00]\n";

constexpr std::string_view kProgramName = "ZenvoraTidora.exe";

struct Options {
    std::string installer;
    std::string uninstaller;
    std::string program;
    std::string license;
    std::string output;
    std::string version = "1.0.0";
    std::string generatedAt;
};

Result<Options> parseOptions(int argc, char** argv) {
    Options options;
    const std::map<std::string_view, std::string*> slots = {
        {"--installer", &options.installer}, {"--uninstaller", &options.uninstaller},
        {"--program", &options.program},     {"--license", &options.license},
        {"--output", &options.output},       {"--version", &options.version},
        {"--generated-at", &options.generatedAt}};
    for (int i = 1; i < argc; ++i) {
        const auto slot = slots.find(argv[i]);
        if (slot == slots.end() || i + 1 == argc) return fail("unknown or incomplete option: " + std::string(argv[i]));
        *slot->second = argv[++i];
    }
    for (const auto* required : {&options.installer, &options.uninstaller, &options.program, &options.license,
                                 &options.output}) {
        if (required->empty()) return fail("missing a required option");
    }
    if (options.version.empty()) return fail("--version must not be empty");
    if (options.generatedAt.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        options.generatedAt = formatRFC3339(now, static_cast<int>(local.tm_gmtoff));
    } else if (!isRFC3339(options.generatedAt)) {
        return fail("--generated-at must be an RFC 3339 date-time with a zone offset");
    }
    return options;
}

Result<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return fail("cannot read " + path);
    return std::move(bytes).str();
}

// The members' MS-DOS stamp from the local date and time of generated_at.
std::pair<std::uint16_t, std::uint16_t> dosStamp(std::string_view rfc3339) {
    const auto number = [&](std::size_t at, std::size_t count) {
        return static_cast<unsigned>(std::stoul(std::string(rfc3339.substr(at, count))));
    };
    const unsigned year = number(0, 4);
    if (year < 1980 || year > 2107) return {0x0021, 0};
    const auto date = static_cast<std::uint16_t>((year - 1980) << 9 | number(5, 2) << 5 | number(8, 2));
    const auto time = static_cast<std::uint16_t>(number(11, 2) << 11 | number(14, 2) << 5 | number(17, 2) / 2);
    return {date, time};
}

// Reads the finished file the way the installer will.
class FileReader final : public os::ReadableFile {
public:
    explicit FileReader(const std::string& path) : in_(path, std::ios::binary) {
        in_.seekg(0, std::ios::end);
        size_ = in_ ? static_cast<std::uint64_t>(in_.tellg()) : 0;
    }
    bool good() const { return static_cast<bool>(in_); }
    std::uint64_t size() const override { return size_; }
    Status readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (static_cast<std::size_t>(in_.gcount()) != out.size()) return fail("short read");
        return {};
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

Status verify(const std::string& path, const std::string& manifestJson,
              const std::vector<std::pair<std::string, const std::string*>>& members) {
    FileReader file(path);
    if (!file.good()) return fail("cannot reopen " + path);
    auto appended = package::readAppendedPackage(file);
    if (!appended) return appended.error();
    auto manifest = package::decodeManifest(appended->bytes);
    if (!manifest) return manifest.error();
    auto again = package::encodeManifestJson(*manifest);
    if (!again) return again.error();
    if (*again != manifestJson) return fail("the manifest read back differs from the one written");

    auto archive = package::ZipArchive::open(appended->bytes);
    if (!archive) return archive.error();
    if (archive->members().size() != members.size()) return fail("unexpected member count read back");
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& member = archive->members()[i];
        if (member.name != members[i].first) return fail("member order differs: " + member.name);
        auto content = archive->readMemberText(member);
        if (!content) return content.error();
        if (*content != *members[i].second) return fail("member content differs: " + member.name);
    }
    return {};
}

Status build(const Options& options) {
    auto installer = readWholeFile(options.installer);
    if (!installer) return installer.error();
    auto uninstaller = readWholeFile(options.uninstaller);
    if (!uninstaller) return uninstaller.error();
    auto program = readWholeFile(options.program);
    if (!program) return program.error();
    auto license = readWholeFile(options.license);
    if (!license) return license.error();
    if (!utf::isValid(*license)) return fail(options.license + " is not UTF-8 text");

    auto programDigest = sha256Hex(*program);
    if (!programDigest) return programDigest.error();

    package::Manifest manifest;
    manifest.Schema = std::string(package::SchemaV1);
    manifest.GeneratedAt = options.generatedAt;
    manifest.Product = {"Zenvora Tidora", options.version, "Zenvora", "Zenvora", std::string(kProgramName)};
    manifest.Install.DefaultDir = R"(C:\Program Files\Zenvora\Zenvora Tidora)";
    manifest.Install.RequireAdmin = false;
    manifest.Install.DesktopShortcut = true;
    manifest.Install.StartMenu = true;
    manifest.Install.RunAfterInstall = false;
    manifest.Install.UninstallFileName = std::string(package::kUninstallerMember);
    manifest.Brand.LicenseText = *license;
    manifest.Files = {package::PayloadFile{std::string(kProgramName), static_cast<std::int64_t>(program->size()),
                                           *programDigest}};
    manifest.Payload.HashAlgorithm = std::string(package::kPayloadHashAlgorithm);
    auto treeDigest = package::payloadTreeDigest(manifest.Files);
    if (!treeDigest) return treeDigest.error();
    manifest.Payload.Hash = *treeDigest;
    auto manifestJson = package::encodeManifestJson(manifest);
    if (!manifestJson) return manifestJson.error();

    const std::string programMember = std::string(package::kPayloadPrefix) + std::string(kProgramName);
    const std::vector<std::pair<std::string, const std::string*>> members = {
        {std::string(package::kManifestMember), &*manifestJson},
        {std::string(package::kLicenseMember), &*license},
        {std::string(package::kUninstallerMember), &*uninstaller},
        {programMember, &*program}};

    const auto [dosDate, dosTime] = dosStamp(options.generatedAt);
    ZipWriter writer(dosDate, dosTime);
    for (const auto& [name, content] : members) {
        if (auto status = writer.add(name, *content); !status) return status;
    }
    auto archive = writer.finish();
    if (!archive) return archive.error();

    auto archiveDigest = sha256Hex(*archive);
    if (!archiveDigest) return archiveDigest.error();
    auto footer = package::encodeFooterJson({1, static_cast<std::int64_t>(archive->size()), *archiveDigest});
    if (!footer) return footer.error();

    std::string tail = *footer;
    std::uint64_t length = footer->size();
    for (int i = 0; i < 8; ++i, length >>= 8) tail += static_cast<char>(length & 0xFF);
    tail += package::kPackageMagic;

    // Written beside the target and moved over it only once it reads back.
    const std::filesystem::path output(options.output);
    if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path());
    const std::string partial = options.output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << *installer << *archive << tail;
        out.close();
        if (!out) return fail("cannot write " + partial);
    }
    if (auto status = verify(partial, *manifestJson, members); !status) {
        std::filesystem::remove(partial);
        return fail("the package does not read back: " + status.error().text());
    }
    std::filesystem::rename(partial, output);

    std::cout << options.output << ": image " << installer->size() << " bytes, package " << archive->size()
              << " bytes (sha256 " << *archiveDigest << "), footer " << footer->size() << " bytes\n";
    return {};
}

}  // namespace
}  // namespace tidora::tools

int main(int argc, char** argv) {
    auto options = tidora::tools::parseOptions(argc, argv);
    if (!options) {
        std::cerr << "build_package: " << options.error().text() << "\n" << tidora::tools::kUsage;
        return 2;
    }
    try {
        if (auto status = tidora::tools::build(*options); !status) {
            std::cerr << "build_package: " << status.error().text() << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "build_package: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
