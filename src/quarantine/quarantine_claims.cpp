/*
 * Keeps two operations off the same quarantine job, with a mutex-guarded map inside the process
 * and a held lock file between processes. The two layers are taken separately, and both word a
 * conflict through refusal, so the user reads the same reason whichever one finds it.
 */
#include "quarantine/quarantine_claims.h"

#include <utility>

#include "common/windows_path.h"

namespace tidora {
namespace {

// Folds ASCII letters alone: "Job-A1" and "job-a1" share a key, other bytes stay as they are.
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

// Other processes compare these notes exactly, so changing one makes its holder unrecognizable to
// them.
constexpr std::string_view kRestoreNote = "restore";
constexpr std::string_view kPurgeNote = "purge";

}  // namespace

// A moved-from claim has no owner and releases nothing. The owner must outlive its claims.
QuarantineJobClaims::Claim::~Claim() {
    if (owner_ == nullptr) return;
    std::lock_guard lock(owner_->mu_);
    owner_->held_.erase(key_);
}

Result<QuarantineJobClaims::Claim> QuarantineJobClaims::claim(std::string_view id, QuarantineWork work) {
    std::string key = claimKey(id);
    std::lock_guard lock(mu_);
    // emplace leaves an existing entry untouched, so at->second is the holder's work.
    const auto [at, added] = held_.emplace(key, work);
    if (!added) return fail(refusal(work, at->second));
    return Claim(this, std::move(key));
}

Result<std::unique_ptr<os::HeldFile>> holdQuarantineJob(const os::Os& os, std::string_view jobDir, QuarantineWork work) {
    const std::string lock = winpath::join({jobDir, kQuarantineJobLockName});
    auto held = os.holdFile(lock, work == QuarantineWork::Restore ? kRestoreNote : kPurgeNote);
    if (held) return held;
    // Only an in-use error means a rival; other failures keep their cause.
    if (!held.error().isInUse()) return failWrapped("karantina kaydı başka işlemlere karşı ayrılamadı", held.error());
    const auto note = os.heldFileNote(lock);
    if (note && *note == kRestoreNote) return fail(refusal(work, QuarantineWork::Restore));
    if (note && *note == kPurgeNote) return fail(refusal(work, QuarantineWork::Purge));
    // The holder had not written its note yet, or the note cannot be read.
    return fail("bu karantina kaydı şu anda başka bir işlemde geri alınıyor ya da kalıcı olarak siliniyor; o iş "
                "bitince yeniden deneyin");
}

}  // namespace tidora
