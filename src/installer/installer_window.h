#pragma once

#include "common/error.h"
#include "installer/install_context.h"
#include "os/os.h"

namespace tidora::installer {

// Shows the installer window on the calling thread until it is closed. The
// task is started on a thread of its own when installing starts. The file
// system and the environment judge a folder the user picks.
Status runInstallerUI(const os::FileSystem& fs, const os::Environment& environment, InstallContext context,
                      InstallTask task);

}  // namespace tidora::installer
