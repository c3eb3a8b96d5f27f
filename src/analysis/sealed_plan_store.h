#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "common/expiring_store.h"
#include "common/text.h"
#include "os/os.h"

// Plans waiting for the one run that may use them (clean plans, AppData
// cleanup plans), each sealed to its request and to what it acts on.
//
// Contract:
// - Sealing keeps the plan under its id with two hashes: of the request it
//   answers and of what it will act on (the plan's id and time are in
//   neither). The store is an ExpiringStore: short-lived and bounded.
// - Taking uses the plan up before anything is checked: a plan serves one
//   attempt, whatever follows, and of two racing takers one has it.
// - A taken plan is given only when it is alive, the request hashes as the
//   one it was made for, and a plan rebuilt now hashes as the stored one;
//   then the stored plan is given, as it was shown.
// - Each refusal is its kind's fixed text; the two kinds word them
//   differently, so the texts travel with the store.
namespace tidora {

// What a refusal says. An empty text says it as the one named beside it.
struct PlanSealTexts {
    std::string_view noPlanId;      // the request names no plan
    std::string_view missing;       // no plan under the id: never made, used, pushed out
    std::string_view expired;       // empty: as missing
    std::string_view requestUnsealed;  // wraps a request hash failure while sealing; empty: the failure as is
    std::string_view planUnsealed;     // wraps a plan hash failure while sealing; empty: the failure as is
    std::string_view requestUnreadable;  // wraps a request hash failure while taking; empty: as requestChanged
    std::string_view requestChanged;
    std::string_view targetsUnreadable;  // wraps a rebuilt plan's hash failure; empty: as targetsChanged
    std::string_view targetsChanged;
};

// Request has a planId; the hash functions give a hex digest or an error.
template <class Plan, class Request>
class SealedPlanStore {
public:
    using RequestHash = Result<std::string> (*)(const Request&);
    using PlanHash = Result<std::string> (*)(const Plan&);

    SealedPlanStore(const os::Clock& clock, std::size_t capacity, std::chrono::seconds lifetime,
                    RequestHash requestHash, PlanHash planHash, const PlanSealTexts& texts)
        : clock_(clock), plans_(capacity, lifetime), requestHash_(requestHash), planHash_(planHash), texts_(texts) {}

    Status seal(const Request& request, const Plan& plan) {
        auto requestHash = requestHash_(request);
        if (!requestHash) return wrappedOrAsIs(texts_.requestUnsealed, requestHash.error());
        auto planHash = planHash_(plan);
        if (!planHash) return wrappedOrAsIs(texts_.planUnsealed, planHash.error());
        plans_.put(plan.id, Sealed{plan, std::move(*requestHash), std::move(*planHash)}, clock_.now());
        return {};
    }

    // rebuild() makes the request's plan again from what is there now.
    template <class Rebuild>
    Result<Plan> take(const Request& request, Rebuild&& rebuild) {
        const std::string planId = trimSpace(request.planId);
        if (planId.empty()) return fail(std::string(texts_.noPlanId));
        auto stored = plans_.take(planId);
        if (!stored) return fail(std::string(texts_.missing));
        if (stored->expiry <= clock_.now()) return fail(std::string(or_(texts_.expired, texts_.missing)));
        const auto requestHash = requestHash_(request);
        if (!requestHash) return unreadable(texts_.requestUnreadable, texts_.requestChanged, requestHash.error());
        if (*requestHash != stored->value.requestHash) return fail(std::string(texts_.requestChanged));
        auto rebuilt = rebuild();
        if (!rebuilt) return rebuilt.error();
        const auto planHash = planHash_(*rebuilt);
        if (!planHash) return unreadable(texts_.targetsUnreadable, texts_.targetsChanged, planHash.error());
        if (*planHash != stored->value.planHash) return fail(std::string(texts_.targetsChanged));
        return std::move(stored->value.plan);
    }

private:
    struct Sealed {
        Plan plan;
        std::string requestHash;
        std::string planHash;
    };

    static std::string_view or_(std::string_view text, std::string_view otherwise) {
        return text.empty() ? otherwise : text;
    }
    static std::unexpected<Error> wrappedOrAsIs(std::string_view context, const Error& error) {
        if (context.empty()) return std::unexpected(error);
        return failWrapped(context, error);
    }
    static std::unexpected<Error> unreadable(std::string_view context, std::string_view otherwise, const Error& error) {
        if (context.empty()) return fail(std::string(otherwise));
        return failWrapped(context, error);
    }

    const os::Clock& clock_;
    ExpiringStore<Sealed> plans_;
    const RequestHash requestHash_;
    const PlanHash planHash_;
    const PlanSealTexts texts_;
};

}  // namespace tidora
