#include "cleaner/app.h"

#include "cleaner/analysis.h"
#include "cleaner/rules.h"
#include "common/text.h"

namespace tidora {

void App::startup() {
    // A failure here is logged only: the window stays usable and the
    // dashboard reports the problem when it rebuilds the catalog.
    if (auto built = refreshRules(); !built) {
        log_.print("trusted cleanup paths could not be initialized: " + built.error().text());
    }
}

void App::shutdown() { CancelAnalysis(); }

void App::BeginAnalysis() {
    std::lock_guard lock(analysisMu_);
    if (analysisCancel_) analysisCancel_->cancel();
    CancellationSource source;
    analysisContext_ = source.token();
    analysisCancel_ = std::move(source);
}

void App::CancelAnalysis() {
    std::lock_guard lock(analysisMu_);
    if (analysisCancel_) analysisCancel_->cancel();
    analysisContext_.reset();
    analysisCancel_.reset();
}

CancellationToken App::currentAnalysisContext() const {
    std::lock_guard lock(analysisMu_);
    return analysisContext_.value_or(CancellationToken());
}

Result<ScanReport> App::Analyze(const std::vector<std::string>& keys) {
    const os::TimePoint startedAt = os_.now();
    const CancellationToken token = currentAnalysisContext();
    auto rules = selectedRules(keys);
    if (!rules) return std::unexpected(rules.error());
    return analyzeRules(os_, token, *rules, startedAt);
}

Result<CleanPlan> App::PlanClean(const CleanRequest& request) {
    auto plan = buildCleanPlan(request);
    if (!plan) return std::unexpected(plan.error());
    if (auto stored = storeCleanPlan(request, *plan); !stored) return std::unexpected(stored.error());
    return plan;
}

Status App::refreshRules() {
    auto built = buildRules(os_);
    if (!built) {
        setRules({});
        return std::unexpected(built.error());
    }
    setRules(std::move(*built));
    return {};
}

Result<std::vector<CleanRule>> App::selectedRules(const std::vector<std::string>& keys) const {
    return selectRules(rulesSnapshot(), keys);
}

Result<std::vector<CleanRule>> App::selectedRulesForCleanRequest(const CleanRequest& request) const {
    return selectRulesForCleanRequest(rulesSnapshot(), request);
}

Result<CleanPlan> App::buildCleanPlan(const CleanRequest& request) const {
    return tidora::buildCleanPlan(os_, rulesSnapshot(), request);
}

Status App::storeCleanPlan(const CleanRequest& request, const CleanPlan& plan) { return plans_.store(request, plan); }

Result<CleanPlan> App::consumeAndValidateCleanPlan(const CleanRequest& request) {
    const std::string planId = trimSpace(request.planId);
    if (planId.empty()) return fail("temizlik başlamadan önce geçerli bir backend planı hazırlanmalıdır");
    auto stored = plans_.take(planId);
    if (!stored) return fail("temizlik planı bulunamadı, süresi doldu veya daha önce kullanıldı");
    if (stored->expiry <= plans_.now()) return fail("temizlik planının süresi doldu; yeniden analiz yapın");
    const auto requestHash = cleanPlanRequestHash(request);
    if (!requestHash) return failWrapped("temizlik isteği doğrulanamadı", requestHash.error());
    if (*requestHash != stored->requestHash) {
        return fail("temizlik seçenekleri plan hazırlandıktan sonra değişti; yeniden analiz yapın");
    }
    auto rebuilt = buildCleanPlan(request);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    const auto snapshotHash = cleanPlanSnapshotHash(*rebuilt);
    if (!snapshotHash) return failWrapped("güncel temizlik hedefleri doğrulanamadı", snapshotHash.error());
    if (*snapshotHash != stored->snapshotHash) {
        return fail("temizlik hedefleri planlandıktan sonra değişti; yeniden analiz yapın");
    }
    return std::move(stored->plan);
}

std::vector<CleanRule> App::rulesSnapshot() const {
    std::shared_lock lock(rulesMu_);
    return rules_;
}

void App::setRules(std::vector<CleanRule> rules) {
    std::unique_lock lock(rulesMu_);
    rules_ = std::move(rules);
}

}  // namespace tidora
