#pragma once

#include "os/task_scheduler.h"

namespace tidora::os {

// The Task Scheduler through its COM interface (ITaskService), connected
// afresh for each call on the calling thread: tasks of the current user,
// registered with TASK_LOGON_INTERACTIVE_TOKEN and no password.
class Win32TaskScheduler final : public TaskScheduler {
public:
    Status registerTask(std::string_view folder, std::string_view name, std::string_view definitionXml) const override;
    Status deleteTask(std::string_view folder, std::string_view name) const override;
};

}  // namespace tidora::os
