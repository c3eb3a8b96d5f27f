#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "os/os.h"

// Which quarantine jobs a restore or a purge of this process is working on.
// Its rules:
//   1. A job is worked on by one operation at a time: a purge (the user's or
//      an automatic one) never deletes what a restore is putting back, and a
//      restore never reads a job a purge is deleting.
//   2. The second operation is refused at once with the Turkish reason; it
//      never waits, so no call hangs behind a long restore.
//   3. A claim ends with its owner's scope, whatever way the work ends.
//   4. IDs compare ignoring ASCII letter case, as the job folders do.
//   5. Between processes (a window and a line mode, say) the job's folder
//      holds the claim: its file "manifest.lock" is held (os::FileHolds)
//      from before the first file is touched to the end of the work, so a
//      killed process never leaves it claimed. Its "manifest." name makes
//      every count and listing take it for the job's record, never for a
//      file of the user's, and a purge removes it with the folder.
namespace tidora {

enum class QuarantineWork { Restore, Purge };

class QuarantineJobClaims {
public:
    class Claim {
    public:
        Claim(Claim&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        Claim& operator=(Claim&&) = delete;
        ~Claim();

    private:
        friend class QuarantineJobClaims;
        Claim(QuarantineJobClaims* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
        QuarantineJobClaims* owner_;
        std::string key_;
    };

    // The job for this work, or the reason another operation holds it.
    Result<Claim> claim(std::string_view id, QuarantineWork work);

private:
    std::mutex mu_;
    std::map<std::string, QuarantineWork> held_;
};

inline constexpr std::string_view kQuarantineJobLockName = "manifest.lock";

// The job folder's claim for this work, seen by every process, or the reason
// another process holds it (the same as a claim of this process would give,
// when the holder says what it does).
Result<std::unique_ptr<os::HeldFile>> holdQuarantineJob(const os::Os& os, std::string_view jobDir, QuarantineWork work);

}  // namespace tidora
