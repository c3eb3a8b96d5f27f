#include <openssl/evp.h>

#include <array>
#include <cstdint>

#include "common/sha256.h"
#include "common/text.h"

namespace tidora {

struct Sha256Stream::State {
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, ContextFree> context;
};

Sha256Stream::Sha256Stream(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256Stream::Sha256Stream(Sha256Stream&&) noexcept = default;
Sha256Stream& Sha256Stream::operator=(Sha256Stream&&) noexcept = default;
Sha256Stream::~Sha256Stream() = default;

Result<Sha256Stream> Sha256Stream::create() {
    auto state = std::make_unique<State>();
    state->context.reset(EVP_MD_CTX_new());
    if (!state->context || EVP_DigestInit_ex(state->context.get(), EVP_sha256(), nullptr) != 1) {
        return fail("SHA-256 hesaplanamadı");
    }
    return Sha256Stream(std::move(state));
}

Status Sha256Stream::update(std::string_view bytes) {
    if (EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) return fail("SHA-256 hesaplanamadı");
    return {};
}

Result<std::string> Sha256Stream::finishHex() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return fail("SHA-256 hesaplanamadı");
    }
    return hexLower(digest);
}

}  // namespace tidora
