#include <openssl/evp.h>

#include <array>
#include <cstdint>

#include "common/sha256.h"
#include "common/text.h"

namespace tidora {

Result<std::string> sha256Hex(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        return fail("SHA-256 hesaplanamadı");
    }
    return hexLower(digest);
}

}  // namespace tidora
