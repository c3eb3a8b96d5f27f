#include "catalog/rule_owners.h"

#include "common/case_folding.h"
#include "common/software_identity.h"

namespace tidora {
namespace {

Result<RunningApplicationSet> runningNames(const os::RunningProcesses* processes) {
    if (processes == nullptr) return fail("çalışan programlar okunamadı");
    auto running = platformRunningApplicationNames(*processes);
    if (!running) return failWrapped("çalışan programlar okunamadı", running.error());
    return running;
}

// An owner's identity: the catalog writes image names, discovery the
// application's own name, which may hold dots ("Vendor.Chat") that are no
// extension.
std::string ownerIdentity(std::string_view owner) {
    if (owner.size() > 4 && equalFold(owner.substr(owner.size() - 4), ".exe")) owner.remove_suffix(4);
    return normalizeSoftwareIdentity(owner);
}

}  // namespace

std::string_view processNameWithoutExtension(std::string_view imageName) {
    const auto dot = imageName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return imageName;
    return imageName.substr(0, dot);
}

Result<RunningApplicationSet> platformRunningApplicationNames(const os::RunningProcesses& processes) {
    const auto names = processes.runningImageNames();
    if (!names) return names.error();
    RunningApplicationSet running;
    for (const std::string& name : *names) {
        std::string key = normalizeSoftwareIdentity(processNameWithoutExtension(name));
        if (!key.empty()) running.insert(std::move(key));
    }
    return running;
}

std::optional<std::string> firstRunningOwner(const List<std::string>& owners, const RunningApplicationSet& running) {
    for (const std::string& owner : owners) {
        const std::string identity = ownerIdentity(owner);
        if (!identity.empty() && running.contains(identity)) return owner;
    }
    return std::nullopt;
}

Result<std::optional<std::string>> runningRuleOwner(const os::RunningProcesses* processes, const CleanRule& rule) {
    if (rule.ownerProcesses.isEmpty()) return std::optional<std::string>();
    const auto running = runningNames(processes);
    if (!running) return running.error();
    return firstRunningOwner(rule.ownerProcesses, *running);
}

std::string ownerHeldBackReason(const Result<std::optional<std::string>>& owner) {
    if (!owner) return "hedefi kullanan bir program çalışıyor olabileceği için atlandı: " + owner.error().text();
    return **owner + " çalıştığı için atlandı; program kapandıktan sonra yeniden deneyin.";
}

OwnerScreen screenRunningOwners(const os::RunningProcesses* processes, std::vector<CleanRule> rules) {
    OwnerScreen screen;
    std::optional<Result<RunningApplicationSet>> running;
    for (CleanRule& rule : rules) {
        if (rule.ownerProcesses.isEmpty()) {
            screen.rules.push_back(std::move(rule));
            continue;
        }
        if (!running) running = runningNames(processes);
        const Result<std::optional<std::string>> owner =
            *running ? Result<std::optional<std::string>>(firstRunningOwner(rule.ownerProcesses, **running))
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
