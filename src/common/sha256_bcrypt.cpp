#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/sha256.h"
#include "common/text.h"

namespace tidora {
namespace {

struct AlgorithmCloser {
    void operator()(BCRYPT_ALG_HANDLE h) const { ::BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashDestroyer {
    void operator()(BCRYPT_HASH_HANDLE h) const { ::BCryptDestroyHash(h); }
};

std::unexpected<Error> failure(NTSTATUS status) {
    char text[64];
    std::snprintf(text, sizeof text, "SHA-256 hesaplanamadı (0x%08lX)", static_cast<unsigned long>(status));
    return fail(text);
}

}  // namespace

Result<std::string> sha256Hex(std::string_view bytes) {
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return failure(status);
    const std::unique_ptr<void, AlgorithmCloser> algorithm(rawAlgorithm);

    BCRYPT_HASH_HANDLE rawHash = nullptr;
    status = ::BCryptCreateHash(rawAlgorithm, &rawHash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) return failure(status);
    const std::unique_ptr<void, HashDestroyer> hash(rawHash);

    status = ::BCryptHashData(rawHash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                              static_cast<ULONG>(bytes.size()), 0);
    if (!BCRYPT_SUCCESS(status)) return failure(status);
    std::array<std::uint8_t, 32> digest{};
    status = ::BCryptFinishHash(rawHash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) return failure(status);
    return hexLower(digest);
}

}  // namespace tidora
