#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace tidora {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits. BCrypt in the
// Windows build, OpenSSL's libcrypto in the native one.
Result<std::string> sha256Hex(std::string_view bytes);

}  // namespace tidora
