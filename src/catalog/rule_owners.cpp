#include "catalog/rule_owners.h"

#include "common/software_identity.h"

namespace tidora {

std::string_view processNameWithoutExtension(std::string_view imageName) {
    const auto dot = imageName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return imageName;
    return imageName.substr(0, dot);
}

Result<RunningApplicationSet> platformRunningApplicationNames(const os::RunningProcesses& processes) {
    const auto names = processes.runningImageNames();
    if (!names) return std::unexpected(names.error());
    RunningApplicationSet running;
    for (const std::string& name : *names) {
        std::string key = normalizeSoftwareIdentity(processNameWithoutExtension(name));
        if (!key.empty()) running.insert(std::move(key));
    }
    return running;
}

std::vector<std::string_view> catalogRuleOwnerProcesses(std::string_view key) {
    if (key.starts_with("edge_")) return {"msedge"};
    if (key.starts_with("chrome_")) return {"chrome"};
    if (key.starts_with("firefox_cache_")) return {"firefox"};
    if (key == "chromium_cache") return {"chromium"};
    if (key == "brave_cache") return {"brave"};
    if (key == "vivaldi_cache") return {"vivaldi"};
    if (key == "discord_cache") return {"discord"};
    if (key == "teams_classic_cache") return {"teams", "msteams"};
    if (key == "epic_launcher_cache") return {"epicgameslauncher"};
    return {};
}

std::optional<std::string> runningRuleOwner(const CleanRule& rule, const RunningApplicationSet& running) {
    for (const std::string_view owner : catalogRuleOwnerProcesses(rule.key)) {
        if (running.contains(normalizeSoftwareIdentity(owner))) return std::string(owner);
    }
    for (const std::string& owner : rule.ownerNames) {
        const std::string identity = normalizeSoftwareIdentity(owner);
        if (!identity.empty() && running.contains(identity)) return owner;
    }
    return std::nullopt;
}

std::optional<std::string> RuleOwnerCheck::keepReason(const CleanRule& rule) {
    if (rule.ownerNames.isEmpty()) return std::nullopt;
    if (processes_ == nullptr) {
        return rule.name + ": çalışan uygulamalar bu çalışma kipinde okunamadığı için cache klasörlerine dokunulmadı.";
    }
    if (!running_) running_ = platformRunningApplicationNames(*processes_);
    if (!*running_) {
        return rule.name + ": çalışan uygulamalar okunamadığı için cache klasörlerine dokunulmadı: " +
               running_->error().text();
    }
    if (const auto owner = runningRuleOwner(rule, **running_)) {
        return rule.name + ": " + *owner + " çalıştığı için cache klasörlerine dokunulmadı; uygulamayı kapatıp yeniden deneyin.";
    }
    return std::nullopt;
}

}  // namespace tidora
