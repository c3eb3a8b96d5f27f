#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/list.h"

// The records of the installer's appended package. The manifest inside the
// package is also the install record that the uninstaller reads back.
namespace tidora::package {

// Identifies version 1 of this manifest layout; the installer trusts an
// earlier install record only when it carries exactly this value.
inline constexpr std::string_view SchemaV1 = "com.zenvora.tidora.package.v1";

inline constexpr std::string_view kPackageMagic = "ZVINSTPKGv1!";
inline constexpr std::string_view kManifestMember = "zv-manifest.json";
inline constexpr std::string_view kLicenseMember = "license.txt";
inline constexpr std::string_view kUninstallerMember = "Uninstall.exe";
inline constexpr std::string_view kPayloadPrefix = "payload/";
inline constexpr std::string_view kPayloadHashAlgorithm = "sha256-tree-v1";

struct Footer {
    std::int64_t Version = 0;
    std::int64_t PackageSize = 0;
    std::string PackageSHA256;
};

struct ProductInfo {
    std::string Name;
    std::string Version;
    std::string Publisher;
    std::string Company;
    std::string MainEXE;
};

struct InstallInfo {
    std::string DefaultDir;
    bool RequireAdmin = false;
    bool DesktopShortcut = false;
    bool StartMenu = false;
    bool RunAfterInstall = false;
    std::string UninstallFileName;
};

struct PayloadInfo {
    std::string HashAlgorithm;
    std::string Hash;
};

struct BrandInfo {
    std::string Theme;
    std::string LicenseText;
    std::string IconPath;
};

struct PayloadFile {
    std::string Path;
    std::int64_t Size = 0;
    std::string SHA256;
    bool operator==(const PayloadFile&) const = default;
};

struct Manifest {
    std::string Schema;
    std::string GeneratedAt;
    ProductInfo Product;
    InstallInfo Install;
    PayloadInfo Payload;
    BrandInfo Brand;
    List<PayloadFile> Files;  // unset: written as null
};

}  // namespace tidora::package
