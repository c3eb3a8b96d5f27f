#pragma once

// Which browser shows the window: TIDORA_BROWSER when set (a program path,
// or "print"), else the first of Edge, Chrome and Chromium found through the
// App Paths keys (per user, then per machine) or in their usual install
// folders. None when there is none.

#include <optional>
#include <string>

#include "os/os.h"

namespace tidora::window {

std::optional<std::string> findChromiumBrowser(const os::Environment& environment, const os::Registry& registry,
                                               const os::FileSystem& fs);

}  // namespace tidora::window
