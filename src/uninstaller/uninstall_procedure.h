#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "os/os.h"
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

Status run(const os::Os& os, const MessageBox& messageBox);

void removeShortcuts(const os::Os& os, const package::Manifest& record);
void removeRegistry(const os::Os& os, const package::Manifest& record);
void removeInstalledFiles(const os::Os& os, std::string_view folder, const package::Manifest& record);
void removeRuntimeFiles(const os::Os& os, std::string_view folder);
void removeEmptyParents(const os::Os& os, std::string_view start, std::string_view root);
bool fileMatchesHash(const os::Os& os, std::string_view path, std::string_view expected);
void scheduleSelfCleanup(const os::Os& os, std::string_view executable, std::string_view folder);
std::string selfCleanupCommand(std::uint32_t processId, std::string_view executable, std::string_view folder);

}  // namespace tidora::uninstaller
