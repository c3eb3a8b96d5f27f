/*
 * Pairs plain data structs with compile-time tables that tie JSON keys to struct members. A
 * recordLayout overload takes an empty std::type_identity tag, so a table is chosen by type
 * without building a record, and returns a tuple of entries whose member pointers let one generic
 * routine read or fill the struct. Argument-dependent lookup finds the overloads because the tag's
 * template argument lives in this namespace. Manifest is the root whose table leads to the nested
 * records and the file list, while Footer stands apart from it.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "common/list.h"
#include "common/record_layout.h"

// The records of the installer's appended package. The manifest inside the
// package is also the install record that the uninstaller reads back. Each
// record's JSON keys, in their order, stand beside it.
namespace tidora::package {

// Identifies version 1 of this manifest layout; the installer trusts an
// earlier install record only when it carries exactly this value.
inline constexpr std::string_view SchemaV1 = "com.zenvora.tidora.package.v1";

// The size of a view leaves out the terminating zero, so this constant spans 12 bytes.
inline constexpr std::string_view kPackageMagic = "ZVINSTPKGv1!";
inline constexpr std::string_view kManifestMember = "zv-manifest.json";
inline constexpr std::string_view kLicenseMember = "license.txt";
inline constexpr std::string_view kUninstallerMember = "Uninstall.exe";
// The trailing slash limits a prefix test to names below the folder: "payload/a.txt" matches,
// "payload.txt" does not.
inline constexpr std::string_view kPayloadPrefix = "payload/";
inline constexpr std::string_view kPayloadHashAlgorithm = "sha256-tree-v1";

struct Footer {
    std::int64_t Version = 0;
    std::int64_t PackageSize = 0;
    std::string PackageSHA256;
};
// The order of the entries is the order of the keys in the JSON text, and a member without an
// entry would be neither written nor read.
constexpr auto recordLayout(std::type_identity<Footer>) {
    return std::make_tuple(
        field("version", &Footer::Version), field("package_size", &Footer::PackageSize),
        field("package_sha256", &Footer::PackageSHA256));
}

struct ProductInfo {
    std::string Name;
    std::string Version;
    std::string Publisher;
    std::string Company;
    std::string MainEXE;
};
constexpr auto recordLayout(std::type_identity<ProductInfo>) {
    return std::make_tuple(
        field("name", &ProductInfo::Name), field("version", &ProductInfo::Version),
        field("publisher", &ProductInfo::Publisher), field("company", &ProductInfo::Company),
        field("main_exe", &ProductInfo::MainEXE));
}

struct InstallInfo {
    std::string DefaultDir;
    // The initializers matter: a key absent from the JSON leaves its flag false.
    bool RequireAdmin = false;
    bool DesktopShortcut = false;
    bool StartMenu = false;
    bool RunAfterInstall = false;
    std::string UninstallFileName;
};
constexpr auto recordLayout(std::type_identity<InstallInfo>) {
    return std::make_tuple(
        field("default_dir", &InstallInfo::DefaultDir), field("require_admin", &InstallInfo::RequireAdmin),
        field("desktop_shortcut", &InstallInfo::DesktopShortcut), field("start_menu", &InstallInfo::StartMenu),
        field("run_after_install", &InstallInfo::RunAfterInstall),
        field("uninstall_file_name", &InstallInfo::UninstallFileName));
}

struct PayloadInfo {
    std::string HashAlgorithm;
    std::string Hash;
};
constexpr auto recordLayout(std::type_identity<PayloadInfo>) {
    return std::make_tuple(
        field("hash_algorithm", &PayloadInfo::HashAlgorithm), field("hash", &PayloadInfo::Hash));
}

struct BrandInfo {
    std::string Theme;
    std::string LicenseText;
    std::string IconPath;
};
constexpr auto recordLayout(std::type_identity<BrandInfo>) {
    return std::make_tuple(
        field("theme", &BrandInfo::Theme), field("license_text", &BrandInfo::LicenseText),
        field("icon_path", &BrandInfo::IconPath));
}

struct PayloadFile {
    std::string Path;
    std::int64_t Size = 0;
    std::string SHA256;
    // Compares all three members exactly, so paths that differ in letter case alone, such as
    // "A.txt" and "a.txt", make unequal records.
    bool operator==(const PayloadFile&) const = default;
};
constexpr auto recordLayout(std::type_identity<PayloadFile>) {
    return std::make_tuple(
        field("path", &PayloadFile::Path), field("size", &PayloadFile::Size), field("sha256", &PayloadFile::SHA256));
}

struct Manifest {
    std::string Schema;
    std::string GeneratedAt;
    ProductInfo Product;
    InstallInfo Install;
    PayloadInfo Payload;
    BrandInfo Brand;
    List<PayloadFile> Files;  // unset: written as null
};
// Four entries point at nested records with tables of their own, so the value of "product" is
// itself an object with keys such as "main_exe".
constexpr auto recordLayout(std::type_identity<Manifest>) {
    return std::make_tuple(
        field("schema", &Manifest::Schema), field("generated_at", &Manifest::GeneratedAt),
        field("product", &Manifest::Product), field("install", &Manifest::Install),
        field("payload", &Manifest::Payload), field("brand", &Manifest::Brand), field("files", &Manifest::Files));
}

}  // namespace tidora::package
