#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "os/os.h"
#include "package/package_records.h"

namespace tidora::package {

struct AppendedPackage {
    std::string bytes;  // the verified package, exactly PackageSize bytes
    std::int64_t version = 0;
    std::int64_t size = 0;
    std::string sha256;
};

// Finds the package from the tail of the file (image, package, footer, its
// length, the magic), reads it with one positioned read and checks its
// SHA-256 against the footer.
Result<AppendedPackage> readAppendedPackage(const os::FileSystem& fs, std::string_view path);
// The same on a file already open.
Result<AppendedPackage> readAppendedPackage(os::ReadableFile& file);

// The first archive member named exactly "zv-manifest.json", decoded.
Result<Manifest> decodeManifest(std::string_view packageBytes);

}  // namespace tidora::package
