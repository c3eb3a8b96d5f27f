#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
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

struct Sha256Stream::State {
    std::unique_ptr<void, AlgorithmCloser> algorithm;
    std::unique_ptr<void, HashDestroyer> hash;
};

Sha256Stream::Sha256Stream(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;
Sha256Stream::~Sha256Stream() = default;

Result<Sha256Stream> Sha256Stream::create() {
    auto state = std::make_unique<State>();
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return failure(status);
    state->algorithm.reset(rawAlgorithm);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    status = ::BCryptCreateHash(rawAlgorithm, &rawHash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) return failure(status);
    state->hash.reset(rawHash);
    return Sha256Stream(std::move(state));
}

Status Sha256Stream::update(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const NTSTATUS status =
            ::BCryptHashData(state_->hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), piece, 0);
        if (!BCRYPT_SUCCESS(status)) return failure(status);
        bytes.remove_prefix(piece);
    }
    return {};
}

Result<std::string> Sha256Stream::finishHex() {
    std::array<std::uint8_t, 32> digest{};
    const NTSTATUS status =
        ::BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) return failure(status);
    return hexLower(digest);
}

}  // namespace tidora
