#pragma once

#include "common/error.h"
#include "installer/install_context.h"
#include "os/os.h"

namespace tidora::installer {

// Shows the installer window on the calling thread until it is closed. The
// task is started on a thread of its own when installing starts.
Status runInstallerUI(const os::Os& os, InstallContext context, InstallTask task);

}  // namespace tidora::installer
