#include "analysis/sealed_plan_store.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

using namespace std::chrono_literals;

struct Request {
    std::string planId;
    std::string choice;  // what the request hash covers; "?" cannot be hashed
};

struct Plan {
    std::string id;
    std::string target;  // what the plan hash covers; "?" cannot be hashed
};

Result<std::string> requestHash(const Request& request) {
    if (request.choice == "?") return fail("istek bozuk");
    return "r:" + request.choice;
}

Result<std::string> planHash(const Plan& plan) {
    if (plan.target == "?") return fail("plan bozuk");
    return "p:" + plan.target;
}

class MovableClock : public os::Clock {
public:
    os::TimePoint now() const override { return now_; }
    int utcOffsetSeconds(os::TimePoint) const override { return 0; }
    void advance(std::chrono::seconds by) { now_ += by; }

private:
    os::TimePoint now_{std::chrono::hours(24 * 365 * 50)};
};

// Every refusal worded on its own, as the clean's store does.
constexpr PlanSealTexts kEveryText{
    .noPlanId = "plan yok",
    .missing = "plan bulunamadı",
    .expired = "planın süresi doldu",
    .requestUnsealed = "istek özetlenemedi",
    .planUnsealed = "plan özetlenemedi",
    .requestUnreadable = "istek doğrulanamadı",
    .requestChanged = "istek değişti",
    .targetsUnreadable = "hedefler doğrulanamadı",
    .targetsChanged = "hedefler değişti",
};

// Only the required texts, as the AppData store words it: the others are
// said as their neighbours.
constexpr PlanSealTexts kFewTexts{
    .noPlanId = "plan yok",
    .missing = "plan bulunamadı",
    .requestChanged = "istek değişti",
    .targetsChanged = "hedefler değişti",
};

struct Store : SealedPlanStore<Plan, Request> {
    Store(const os::Clock& clock, const PlanSealTexts& texts)
        : SealedPlanStore(clock, 4, 120s, requestHash, planHash, texts) {}
};

TEST(SealedPlanStore, EachRefusalSaysItsKindsText) {
    struct Case {
        const char* name;
        std::string planId;
        std::chrono::seconds wait;
        std::string choice;   // of the taking request; the plan was made for "a"
        std::string rebuilt;  // the plan made again now; it was "x"
        std::string every;    // the refusal with kEveryText, "" when the plan is given
        std::string few;      // the refusal with kFewTexts
    };
    const Case cases[] = {
        {"unchanged", "p1", 119s, "a", "x", "", ""},
        {"blank id", "  ", 0s, "a", "x", "plan yok", "plan yok"},
        {"unknown id", "p2", 0s, "a", "x", "plan bulunamadı", "plan bulunamadı"},
        {"id with spaces around", " p1 ", 0s, "a", "x", "", ""},
        {"expired", "p1", 120s, "a", "x", "planın süresi doldu", "plan bulunamadı"},
        {"request changed", "p1", 0s, "b", "x", "istek değişti", "istek değişti"},
        {"request unreadable", "p1", 0s, "?", "x", "istek doğrulanamadı: istek bozuk", "istek değişti"},
        {"targets changed", "p1", 0s, "a", "y", "hedefler değişti", "hedefler değişti"},
        {"targets unreadable", "p1", 0s, "a", "?", "hedefler doğrulanamadı: plan bozuk", "hedefler değişti"},
    };
    for (const Case& c : cases) {
        for (const bool every : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (every ? ", every text" : ", few texts"));
            MovableClock clock;
            Store store(clock, every ? kEveryText : kFewTexts);
            ASSERT_TRUE(store.seal({"p1", "a"}, {"p1", "x"}));
            clock.advance(c.wait);
            const auto taken = store.take(Request{c.planId, c.choice}, [&] { return Result<Plan>(Plan{"new", c.rebuilt}); });
            const std::string& refusal = every ? c.every : c.few;
            if (refusal.empty()) {
                ASSERT_TRUE(taken) << taken.error().text();
                EXPECT_EQ(taken->id, "p1") << "the plan as it was stored, not the rebuilt one";
            } else {
                ASSERT_FALSE(taken);
                EXPECT_EQ(taken.error().text(), refusal);
            }
        }
    }
}

TEST(SealedPlanStore, APlanServesOneAttemptWhateverItsOutcome) {
    MovableClock clock;
    Store store(clock, kEveryText);
    ASSERT_TRUE(store.seal({"p1", "a"}, {"p1", "x"}));
    const auto rebuild = [] { return Result<Plan>(Plan{"new", "x"}); };
    EXPECT_EQ(store.take(Request{"p1", "b"}, rebuild).error().text(), "istek değişti");
    EXPECT_EQ(store.take(Request{"p1", "a"}, rebuild).error().text(), "plan bulunamadı");

    ASSERT_TRUE(store.seal({"p2", "a"}, {"p2", "x"}));
    EXPECT_EQ(store.take(Request{"p2", "a"}, [] { return Result<Plan>(fail("katalog okunamadı")); }).error().text(),
              "katalog okunamadı")
        << "a failed rebuild is said as it is";
    EXPECT_EQ(store.take(Request{"p2", "a"}, rebuild).error().text(), "plan bulunamadı");
}

TEST(SealedPlanStore, AnUnhashableRequestOrPlanIsNotKept) {
    struct Case {
        const char* name;
        PlanSealTexts texts;
        Request request;
        Plan plan;
        std::string refusal;
    };
    const Case cases[] = {
        {"request, wrapped", kEveryText, {"p1", "?"}, {"p1", "x"}, "istek özetlenemedi: istek bozuk"},
        {"plan, wrapped", kEveryText, {"p1", "a"}, {"p1", "?"}, "plan özetlenemedi: plan bozuk"},
        {"request, as is", kFewTexts, {"p1", "?"}, {"p1", "x"}, "istek bozuk"},
        {"plan, as is", kFewTexts, {"p1", "a"}, {"p1", "?"}, "plan bozuk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovableClock clock;
        Store store(clock, c.texts);
        const auto sealed = store.seal(c.request, c.plan);
        ASSERT_FALSE(sealed);
        EXPECT_EQ(sealed.error().text(), c.refusal);
        EXPECT_EQ(store.take(Request{"p1", "a"}, [] { return Result<Plan>(Plan{"new", "x"}); }).error().text(),
                  "plan bulunamadı");
    }
}

}  // namespace
}  // namespace tidora
