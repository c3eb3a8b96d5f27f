#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "installer/install_context.h"
#include "os/os.h"
#include "package/package_records.h"

// Everything the installer does apart from painting its window.
namespace tidora::installer {

inline constexpr std::string_view kInstallerTitle = "Zenvora Installer";
inline constexpr std::string_view kInstallRecordName = "zv-install.json";
inline constexpr std::string_view kUninstallKeyPrefix = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\)";
// Outside programs wait this long at most before they are stopped.
inline constexpr std::chrono::minutes kOutsideProgramTimeout{5};

using Progress = std::function<void(int stage, int percent, const std::string& status)>;

// The system roles of the whole install procedure, which needs nearly all of
// them; built once at the program's entry (or around the fake in tests) and
// outliving every task that uses it. The single steps take only their own.
struct InstallRoles {
    const os::FileSystem& fs;
    const os::Environment& environment;
    const os::SystemFolders& folders;
    const os::Processes& processes;
    const os::Clock& clock;  // paces the copy progress
};

// Command line; arguments[0] is the program itself.
bool hasCommandLineFlag(const std::vector<std::string>& arguments, std::string_view name);
std::string commandLineValue(const std::vector<std::string>& arguments, std::string_view name);
std::string quoteCommandArg(std::string_view argument);
std::string commandLineArgs(const std::vector<std::string>& arguments);

std::string expandInstallDir(const os::Environment& environment, std::string_view text,
                             const package::Manifest& manifest);
bool pathInsideAny(const os::FileSystem& fs, std::string_view path, const std::vector<std::string>& roots);
bool needsElevation(const os::FileSystem& fs, const os::Environment& environment, std::string_view dir,
                    const package::Manifest& manifest);
Status runElevated(const os::Processes& processes, std::string_view exePath, const std::vector<std::string>& arguments);
Status validateRuntimeInstallDir(const os::FileSystem& fs, const os::Environment& environment,
                                 const os::Processes& processes, std::string_view dir,
                                 const package::Manifest& manifest);

// The steps that copy the payload and register the product; the warnings of
// the optional steps, in step order.
Result<std::vector<std::string>> performInstall(const InstallRoles& roles, const Progress& progress,
                                                const InstallContext& context);
Status checkInstallConflicts(const os::FileSystem& fs, std::string_view dir, const package::Manifest& manifest);
Status extractPackage(const os::FileSystem& fs, const os::Clock& clock, std::string_view packageBytes,
                      std::string_view dir, const Progress& progress);
std::string copyProgressLabel(std::string_view name, std::int64_t done, std::int64_t total);
// A package member name that would write somewhere else than it says on
// Windows: a colon, a device name, an element ending in a dot or a space.
bool isPortableMemberPath(std::string_view relativePath);

// Copies what source delivers into the file at path (created or truncated).
using ByteSource = std::function<Status(const std::function<Status(std::string_view)>& sink)>;
Status writeFileFromReader(const os::FileSystem& fs, std::string_view path, const ByteSource& source,
                           const std::function<void(std::size_t)>& onWrite);
Status writeInstallRecord(const os::FileSystem& fs, std::string_view path, const package::Manifest& manifest);
Status registerUninstall(const os::SystemFolders& folders, const os::Processes& processes, std::string_view dir,
                         const package::Manifest& manifest);
Status createShortcut(const os::SystemFolders& folders, const os::Processes& processes, std::string_view link,
                      std::string_view target, std::string_view workdir);

std::string powershellString(std::string_view text);
std::string quote(std::string_view text);
// Full paths of the outside programs, in the system folder.
Result<std::string> regExePath(const os::SystemFolders& folders);
Result<std::string> powershellExePath(const os::SystemFolders& folders);
// A finished outside program as an error: "exit status N", or why it did not run.
std::string processFailureText(const os::ProcessOutcome& outcome);

// The install task: elevation, validation, the install steps and the final report.
void runInstallTask(const InstallRoles& roles, InstallContext context, InstallReporter& reporter);

// Program start up to the window: package, manifest, install folder.
Result<InstallContext> prepareInstall(const os::FileSystem& fs, const os::Environment& environment,
                                      const os::Processes& processes, const std::vector<std::string>& arguments);

}  // namespace tidora::installer
