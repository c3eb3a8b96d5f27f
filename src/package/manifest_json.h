#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "package/package_records.h"

namespace tidora::package {

// Lenient on keys (absent ones leave the field empty, unknown ones are
// ignored, letter case of a key does not matter), strict on value types.
Result<Manifest> decodeManifestJson(std::string_view text);
Result<Footer> decodeFooterJson(std::string_view text);

// Every key in table order, two-space indentation, no trailing newline.
// Text that is not UTF-8 fails (naming its key) rather than being altered.
Result<std::string> encodeManifestJson(const Manifest& manifest);
// Compact, keys in table order.
Result<std::string> encodeFooterJson(const Footer& footer);

// The "sha256-tree-v1" digest over the file list, in list order. Refuses a
// path with a zero byte and a file digest that is not 64 lower-case
// hexadecimal digits, which would make the concatenation ambiguous.
Result<std::string> payloadTreeDigest(const List<PayloadFile>& files);

}  // namespace tidora::package
