#include "catalog/rule_owners.h"

#include <set>

#include "common/case_folding.h"

namespace tidora {
namespace {

using RunningNames = std::set<std::string>;

Result<RunningNames> runningNames(const os::RunningProcesses* processes) {
    if (processes == nullptr) return fail("çalışan programlar okunamadı");
    const auto names = processes->runningImageNames();
    if (!names) return failWrapped("çalışan programlar okunamadı", names.error());
    RunningNames folded;
    for (const std::string& name : *names) folded.insert(foldCase(name));
    return folded;
}

std::optional<std::string> firstRunning(const RunningNames& running, const CleanRule& rule) {
    for (const std::string& owner : rule.ownerProcesses) {
        if (running.contains(foldCase(owner))) return owner;
    }
    return std::nullopt;
}

}  // namespace

Result<std::optional<std::string>> runningRuleOwner(const os::RunningProcesses* processes, const CleanRule& rule) {
    if (rule.ownerProcesses.isEmpty()) return std::optional<std::string>();
    const auto running = runningNames(processes);
    if (!running) return std::unexpected(running.error());
    return firstRunning(*running, rule);
}

std::string ownerHeldBackReason(const Result<std::optional<std::string>>& owner) {
    if (!owner) return "hedefi kullanan bir program çalışıyor olabileceği için atlandı: " + owner.error().text();
    return **owner + " çalıştığı için atlandı; program kapandıktan sonra yeniden deneyin.";
}

OwnerScreen screenRunningOwners(const os::RunningProcesses* processes, std::vector<CleanRule> rules) {
    OwnerScreen screen;
    std::optional<Result<RunningNames>> running;
    for (CleanRule& rule : rules) {
        if (rule.ownerProcesses.isEmpty()) {
            screen.rules.push_back(std::move(rule));
            continue;
        }
        if (!running) running = runningNames(processes);
        const Result<std::optional<std::string>> owner =
            *running ? Result<std::optional<std::string>>(firstRunning(**running, rule))
                     : Result<std::optional<std::string>>(std::unexpected(running->error()));
        if (owner && !*owner) {
            screen.rules.push_back(std::move(rule));
            continue;
        }
        screen.warnings.push_back(rule.name + ": " + ownerHeldBackReason(owner));
    }
    return screen;
}

}  // namespace tidora
