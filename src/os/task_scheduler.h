#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

// The Windows Task Scheduler as the cleaner uses it: one task of the
// current user in a folder of the product, registered from its XML
// definition to run with the user's interactive token (no password is
// stored, nothing runs while the user is not logged on), and deleted again.
// win32/ speaks to the Task Scheduler through ITaskService; fake/ records
// what was registered.
namespace tidora::os {

class TaskScheduler {
public:
    virtual ~TaskScheduler() = default;
    // Creates the folder when it is missing, then creates or replaces the
    // task named name in it (folder "\ZenvoraTidora", name without
    // backslashes).
    virtual Status registerTask(std::string_view folder, std::string_view name,
                                std::string_view definitionXml) const = 0;
    // Deletes the task and then the folder, when the folder is left empty.
    // A task or folder that is not there is no failure.
    virtual Status deleteTask(std::string_view folder, std::string_view name) const = 0;
};

// Whether the cleaner's window runs in this logon session (it holds a named
// object the whole time it is open).
class WindowPresence {
public:
    virtual ~WindowPresence() = default;
    virtual bool windowOpen() const = 0;
};

}  // namespace tidora::os
