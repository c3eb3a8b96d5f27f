#include "common/time_format.h"

#include <cstdio>

namespace tidora {
namespace {

struct CivilTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
CivilTime toCivil(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest % 3600 / 60), static_cast<unsigned>(rest % 60)};
}

// Days since 1970-01-01 of a proleptic Gregorian date (the same algorithm, backwards).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string formatRFC3339(std::int64_t unixSeconds, int utcOffsetSeconds) {
    const CivilTime t = toCivil(unixSeconds + utcOffsetSeconds);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02u",
                  static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    std::string out = buffer;
    if (utcOffsetSeconds == 0) return out + "Z";
    const int magnitude = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", utcOffsetSeconds < 0 ? '-' : '+',
                  magnitude / 3600, magnitude % 3600 / 60);
    return out + buffer;
}

std::string formatLogTimestamp(std::int64_t unixSeconds, int utcOffsetSeconds) {
    const CivilTime t = toCivil(unixSeconds + utcOffsetSeconds);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld/%02u/%02u %02u:%02u:%02u",
                  static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
    return buffer;
}

std::string formatFileStamp(std::int64_t unixSeconds, int utcOffsetSeconds) {
    const CivilTime t = toCivil(unixSeconds + utcOffsetSeconds);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld%02u%02u-%02u%02u%02u", static_cast<long long>(t.year), t.month, t.day,
                  t.hour, t.minute, t.second);
    return buffer;
}

bool isRFC3339(std::string_view text) {
    const auto digits = [&](std::size_t at, std::size_t count, int low, int high) {
        if (at + count > text.size()) return false;
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        return value >= low && value <= high;
    };
    const auto is = [&](std::size_t at, char c) { return at < text.size() && text[at] == c; };
    if (!(digits(0, 4, 0, 9999) && is(4, '-') && digits(5, 2, 1, 12) && is(7, '-') && digits(8, 2, 1, 31) &&
          (is(10, 'T') || is(10, 't')) && digits(11, 2, 0, 23) && is(13, ':') && digits(14, 2, 0, 59) &&
          is(16, ':') && digits(17, 2, 0, 60))) {
        return false;
    }
    std::size_t at = 19;
    if (is(at, '.')) {
        const std::size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == start) return false;
    }
    if (is(at, 'Z') || is(at, 'z')) return at + 1 == text.size();
    return (is(at, '+') || is(at, '-')) && digits(at + 1, 2, 0, 23) && is(at + 3, ':') && digits(at + 4, 2, 0, 59) &&
           at + 6 == text.size();
}

std::optional<std::int64_t> parseRFC3339(std::string_view text) {
    if (!isRFC3339(text)) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t count) {
        std::int64_t value = 0;
        for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    std::int64_t seconds = daysFromCivil(number(0, 4), static_cast<unsigned>(number(5, 2)),
                                         static_cast<unsigned>(number(8, 2))) * 86400 +
                           number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
    std::size_t at = 19;
    if (text[at] == '.') {
        ++at;
        while (text[at] >= '0' && text[at] <= '9') ++at;
    }
    if (text[at] == '+' || text[at] == '-') {
        const std::int64_t offset = number(at + 1, 2) * 3600 + number(at + 4, 2) * 60;
        seconds += text[at] == '+' ? -offset : offset;
    }
    return seconds;
}

}  // namespace tidora
