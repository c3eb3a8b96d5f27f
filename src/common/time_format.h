#pragma once

#include <cstdint>
#include <string>

namespace tidora {

// RFC 3339 with whole seconds and the given UTC offset:
// 2025-03-14T09:26:53+03:00, or ...Z when the offset is zero.
std::string formatRFC3339(std::int64_t unixSeconds, int utcOffsetSeconds);

// "2025/03/14 09:26:53", the prefix of the process's log lines.
std::string formatLogTimestamp(std::int64_t unixSeconds, int utcOffsetSeconds);

}  // namespace tidora
