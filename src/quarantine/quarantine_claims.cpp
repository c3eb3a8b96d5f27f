#include "quarantine/quarantine_claims.h"

#include <utility>

namespace tidora {
namespace {

std::string claimKey(std::string_view id) {
    std::string key(id);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::string refusal(QuarantineWork wanted, QuarantineWork holder) {
    if (holder == QuarantineWork::Restore) {
        return wanted == QuarantineWork::Purge
                   ? "bu karantina kaydı şu anda geri alınıyor; geri alma bitmeden kalıcı olarak silinemez"
                   : "bu karantina kaydı zaten geri alınıyor";
    }
    return wanted == QuarantineWork::Restore ? "bu karantina kaydı şu anda kalıcı olarak siliniyor; geri alınamaz"
                                             : "bu karantina kaydı zaten kalıcı olarak siliniyor";
}

}  // namespace

QuarantineJobClaims::Claim::~Claim() {
    if (owner_ == nullptr) return;
    std::lock_guard lock(owner_->mu_);
    owner_->held_.erase(key_);
}

Result<QuarantineJobClaims::Claim> QuarantineJobClaims::claim(std::string_view id, QuarantineWork work) {
    std::string key = claimKey(id);
    std::lock_guard lock(mu_);
    const auto [at, added] = held_.emplace(key, work);
    if (!added) return fail(refusal(work, at->second));
    return Claim(this, std::move(key));
}

}  // namespace tidora
