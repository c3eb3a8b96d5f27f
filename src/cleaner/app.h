#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "cleaner/logger.h"
#include "cleaner/records.h"
#include "common/cancellation.h"
#include "os/os.h"

namespace tidora {

// The cleaner's one service object. Its operations are thin: each delegates
// to the component that owns the work. Every store has its own lock, held
// only while that store is touched.
class App {
public:
    App(os::Os& os, const Logger& log) : os_(os), log_(log) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Lifecycle hooks of the window host and the line mode.
    void startup();
    void shutdown();

    // Starts a new analysis token, cancelling whatever held the previous one.
    void BeginAnalysis();
    // Cancels the current token, if any, and forgets it.
    void CancelAnalysis();
    // The current token, or one that is never cancelled when there is none.
    CancellationToken currentAnalysisContext() const;

    std::vector<CleanRule> rulesSnapshot() const;
    void setRules(std::vector<CleanRule> rules);

    os::Os& os() const { return os_; }

private:
    os::Os& os_;
    const Logger& log_;

    mutable std::shared_mutex rulesMu_;
    std::vector<CleanRule> rules_;

    mutable std::mutex analysisMu_;
    std::optional<CancellationToken> analysisContext_;
    std::optional<CancellationSource> analysisCancel_;
};

}  // namespace tidora
