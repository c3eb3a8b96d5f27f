#include "os/fake/fake_task_scheduler.h"

namespace tidora::os {

std::optional<std::string> FakeTaskScheduler::task(const std::string& folder, const std::string& name) const {
    std::lock_guard lock(mu_);
    const auto found = tasks_.find({folder, name});
    if (found == tasks_.end()) return std::nullopt;
    return found->second;
}

std::size_t FakeTaskScheduler::taskCount() const {
    std::lock_guard lock(mu_);
    return tasks_.size();
}

std::vector<FakeTaskScheduler::Call> FakeTaskScheduler::calls() const {
    std::lock_guard lock(mu_);
    return calls_;
}

void FakeTaskScheduler::failWith(std::optional<std::string> text) {
    std::lock_guard lock(mu_);
    failure_ = std::move(text);
}

Status FakeTaskScheduler::registerTask(std::string_view folder, std::string_view name,
                                       std::string_view definitionXml) const {
    std::lock_guard lock(mu_);
    calls_.push_back({"register", std::string(folder), std::string(name)});
    if (failure_) return std::unexpected(Error(*failure_));
    tasks_[{std::string(folder), std::string(name)}] = std::string(definitionXml);
    return {};
}

Status FakeTaskScheduler::deleteTask(std::string_view folder, std::string_view name) const {
    std::lock_guard lock(mu_);
    calls_.push_back({"delete", std::string(folder), std::string(name)});
    if (failure_) return std::unexpected(Error(*failure_));
    tasks_.erase({std::string(folder), std::string(name)});
    return {};
}

}  // namespace tidora::os
