#include "service/logger.h"

#include <string>

#include "common/time_format.h"

namespace tidora {

void Logger::print(std::string_view message) const {
    const auto at = clock_.now();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count();
    std::string line = formatLogTimestamp(seconds, clock_.utcOffsetSeconds(at));
    line += ' ';
    line += message;
    sink_(line);
}

}  // namespace tidora
