#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidora {

// RFC 3339 with whole seconds and the given UTC offset:
// 2025-03-14T09:26:53+03:00, or ...Z when the offset is zero.
std::string formatRFC3339(std::int64_t unixSeconds, int utcOffsetSeconds);

// "2025/03/14 09:26:53", the prefix of the process's log lines.
std::string formatLogTimestamp(std::int64_t unixSeconds, int utcOffsetSeconds);

// "20250314-092653", local time for a file name that sorts by date.
std::string formatFileStamp(std::int64_t unixSeconds, int utcOffsetSeconds);

// Whether text is an RFC 3339 date-time: 2025-03-14T09:26:53(.frac)(Z|+03:00).
bool isRFC3339(std::string_view text);

// The Unix seconds an RFC 3339 date-time names (a fraction is dropped), or
// nothing for a text isRFC3339 refuses.
std::optional<std::int64_t> parseRFC3339(std::string_view text);

}  // namespace tidora
