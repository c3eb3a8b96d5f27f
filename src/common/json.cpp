#include "common/json.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "common/text.h"

namespace tidora {
namespace {

// Whether text opens more than limit arrays or objects inside one another,
// in one pass without recursion. Brackets inside strings do not count. A
// quote preceded by an odd number of backslashes is escaped and does not end
// the string. On a malformed text the count may be off, but the parser
// refuses such a text anyway.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    const char* const end = text.data() + text.size();
    std::size_t depth = 0;
    for (const char* p = text.data(); p < end; ++p) {
        switch (*p) {
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case '"':
                // Strings are most of a large text: jump from quote to quote
                // with memchr rather than looking at every byte.
                for (;;) {
                    p = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1)));
                    if (p == nullptr) return false;
                    std::size_t backslashes = 0;
                    while (p[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') ++backslashes;
                    if (backslashes % 2 == 0) break;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
    if (nestsDeeperThan(text, kMaxJsonDepth)) {
        return fail("JSON metni en çok " + std::to_string(kMaxJsonDepth) + " düzey iç içe olabilir");
    }
    // The parser keeps the last of two equal keys; a reader that looked at the
    // first would see another request than the one that runs. Each open object
    // remembers its keys until it closes.
    std::vector<std::set<std::string, std::less<>>> openObjects;
    std::optional<std::string> repeatedKey;
    const Json::parser_callback_t noteKeys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                openObjects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!openObjects.empty()) openObjects.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!openObjects.empty() && parsed.is_string() && !repeatedKey &&
                    !openObjects.back().insert(parsed.get<std::string>()).second) {
                    repeatedKey = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        return true;
    };
    Json value = Json::parse(text, noteKeys, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail("geçerli bir JSON metni değil");
    if (repeatedKey) return fail("JSON nesnesinde aynı anahtar iki kez var: " + tidora::quoted(*repeatedKey));
    return value;
}

std::expected<std::int64_t, JsonIntegerFault> readInt64(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(JsonIntegerFault::AboveInt64Max);
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // The parser keeps integers beyond 64 bits as floating point.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) >= 9223372036854775808.0) {
            return std::unexpected(JsonIntegerFault::WholeBeyondInt64);
        }
    }
    return std::unexpected(JsonIntegerFault::NotAnInteger);
}

Result<std::int64_t> decodeInt64(const Json& value) {
    const auto number = readInt64(value);
    if (number) return *number;
    if (number.error() == JsonIntegerFault::AboveInt64Max) return fail("sayı çok büyük");
    return fail("tam sayı bekleniyordu");
}

std::string dumpCompact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tidora
