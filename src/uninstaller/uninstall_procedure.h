#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "os/os.h"
#include "os/task_scheduler.h"
#include "package/package_records.h"

// Removes one installation: shortcuts, the uninstall entry, the payload files
// whose content is still what was installed, the record, and finally (through
// a clean-up process) the uninstaller itself and the empty install folder.
namespace tidora::uninstaller {

inline constexpr std::string_view kUninstallerTitle = "Zenvora Uninstaller";
inline constexpr unsigned kMessageYesNoWarning = 0x34;   // MB_YESNO | MB_ICONWARNING
inline constexpr unsigned kMessageInformation = 0x40;    // MB_ICONINFORMATION
inline constexpr unsigned kMessageError = 0x10;          // MB_ICONERROR
inline constexpr int kAnswerYes = 6;                     // IDYES

// A message box without owner window; returns the pressed button.
using MessageBox = std::function<int(const std::string& title, const std::string& text, unsigned flags)>;

// The system roles of a whole uninstall; built once at the program's entry
// (or around the fake in tests). The single steps take only their own.
struct UninstallRoles {
    const os::FileSystem& fs;
    const os::Environment& environment;
    const os::SystemFolders& folders;
    const os::Processes& processes;
    // The cleaner's scheduled clean task is deleted through it; none: the
    // step is left out.
    const os::TaskScheduler* tasks = nullptr;
};

Status run(const UninstallRoles& roles, const MessageBox& messageBox);

void removeShortcuts(const os::FileSystem& fs, const os::Environment& environment, const package::Manifest& record);
void removeRegistry(const os::SystemFolders& folders, const os::Processes& processes, const package::Manifest& record);
// Deletes the scheduled clean's task and its folder, if there; a failure is
// ignored like every other removal's.
void removeScheduledTask(const os::TaskScheduler& tasks);
void removeInstalledFiles(const os::FileSystem& fs, std::string_view folder, const package::Manifest& record);
void removeRuntimeFiles(const os::FileSystem& fs, std::string_view folder);
void removeEmptyParents(const os::FileSystem& fs, std::string_view start, std::string_view root);
bool fileMatchesHash(const os::FileSystem& fs, std::string_view path, std::string_view expected);
void scheduleSelfCleanup(const os::SystemFolders& folders, const os::Processes& processes, std::string_view executable,
                         std::string_view folder);
std::string selfCleanupCommand(std::uint32_t processId, std::string_view executable, std::string_view folder);

}  // namespace tidora::uninstaller
