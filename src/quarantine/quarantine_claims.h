#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

// Which quarantine jobs a restore or a purge of this process is working on.
// Its rules:
//   1. A job is worked on by one operation at a time: a purge (the user's or
//      an automatic one) never deletes what a restore is putting back, and a
//      restore never reads a job a purge is deleting.
//   2. The second operation is refused at once with the Turkish reason; it
//      never waits, so no call hangs behind a long restore.
//   3. A claim ends with its owner's scope, whatever way the work ends.
//   4. IDs compare ignoring ASCII letter case, as the job folders do.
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

}  // namespace tidora
