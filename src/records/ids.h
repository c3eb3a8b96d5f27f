#pragma once

#include <string>
#include <string_view>

#include "os/os.h"

namespace tidora {

// prefix-<32 lower-case hex digits> from the cryptographic random source;
// should that fail, prefix-<nanoseconds since 1970> from the clock.
std::string newId(const os::Random& random, const os::Clock& clock, std::string_view prefix);

}  // namespace tidora
