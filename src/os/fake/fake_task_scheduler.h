#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/task_scheduler.h"

// The Task Scheduler of the native tests: it keeps every registered task's
// XML by folder and name and logs each call, and can be told to refuse.
namespace tidora::os {

class FakeTaskScheduler final : public TaskScheduler {
public:
    struct Call {
        std::string verb;  // "register" or "delete"
        std::string folder;
        std::string name;

        bool operator==(const Call&) const = default;
    };

    // The definition registered now under folder\name, if any.
    std::optional<std::string> task(const std::string& folder, const std::string& name) const;
    std::size_t taskCount() const;
    std::vector<Call> calls() const;
    // The next calls fail with the text (nullopt: they succeed again).
    void failWith(std::optional<std::string> text);

    Status registerTask(std::string_view folder, std::string_view name, std::string_view definitionXml) const override;
    Status deleteTask(std::string_view folder, std::string_view name) const override;

private:
    mutable std::mutex mu_;
    mutable std::map<std::pair<std::string, std::string>, std::string> tasks_;
    mutable std::vector<Call> calls_;
    std::optional<std::string> failure_;
};

// A window that is open or not, as the test sets it.
class FakeWindowPresence final : public WindowPresence {
public:
    void setOpen(bool open) { open_ = open; }
    bool windowOpen() const override { return open_; }

private:
    bool open_ = false;
};

}  // namespace tidora::os
