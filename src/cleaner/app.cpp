#include "cleaner/app.h"

namespace tidora {

void App::startup() {
    // The rule catalog and the history database are opened here by the units
    // that own them; a failure of either is logged and leaves the App usable.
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

std::vector<CleanRule> App::rulesSnapshot() const {
    std::shared_lock lock(rulesMu_);
    return rules_;
}

void App::setRules(std::vector<CleanRule> rules) {
    std::unique_lock lock(rulesMu_);
    rules_ = std::move(rules);
}

}  // namespace tidora
