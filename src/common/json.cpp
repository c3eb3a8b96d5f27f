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

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What one pass over a text tells before it is parsed, without recursion.
struct TextShape {
    // Whether the text opens more than the limit of arrays or objects inside
    // one another. Brackets inside strings do not count; a quote preceded by
    // an odd number of backslashes is escaped and does not end the string.
    bool tooDeep = false;
    // Where the first value ends: after the bracket that closes the first
    // object or array, after the quote that closes the first string, or where
    // a bare number or literal stops. Nothing when it does not end.
    std::optional<std::size_t> firstValueEnd;
};

// On a malformed text either answer may be off, but the parser then refuses
// what it is given anyway.
TextShape scanText(std::string_view text, std::size_t limit) {
    TextShape shape;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end && isJsonSpace(*p)) ++p;
    if (p == end) return shape;
    if (*p != '{' && *p != '[' && *p != '"') {
        const char* q = p;
        while (q < end && !isJsonSpace(*q) && std::strchr("{}[],:\"", *q) == nullptr) ++q;
        shape.firstValueEnd = static_cast<std::size_t>((q == p ? p + 1 : q) - begin);
    }
    std::size_t depth = 0;
    for (; p < end; ++p) {
        switch (*p) {
            case '[':
            case '{':
                if (++depth > limit) {
                    shape.tooDeep = true;
                    return shape;
                }
                break;
            case ']':
            case '}':
                if (depth > 0 && --depth == 0 && !shape.firstValueEnd) {
                    shape.firstValueEnd = static_cast<std::size_t>(p + 1 - begin);
                }
                break;
            case '"':
                // Strings are most of a large text: jump from quote to quote
                // with memchr rather than looking at every byte.
                for (;;) {
                    p = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1)));
                    if (p == nullptr) return shape;
                    std::size_t backslashes = 0;
                    while (p[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') ++backslashes;
                    if (backslashes % 2 == 0) break;
                }
                if (depth == 0 && !shape.firstValueEnd) shape.firstValueEnd = static_cast<std::size_t>(p + 1 - begin);
                break;
            default:
                break;
        }
    }
    return shape;
}

enum class AfterValue { Refuse, Report };

// The one reading of a JSON text, under its three rules: not too deep,
// nothing after the first value (refused here, or reported to the caller),
// no key twice in one object.
Result<LeadingJson> parseText(std::string_view text, AfterValue after) {
    const TextShape shape = scanText(text, kMaxJsonDepth);
    if (shape.tooDeep) {
        return fail("JSON metni en çok " + std::to_string(kMaxJsonDepth) + " düzey iç içe olabilir");
    }
    const std::string_view first = text.substr(0, shape.firstValueEnd.value_or(text.size()));
    bool followed = false;
    for (const char c : text.substr(first.size())) followed = followed || !isJsonSpace(c);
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
    Json value = Json::parse(first, noteKeys, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail("geçerli bir JSON metni değil");
    if (followed && after == AfterValue::Refuse) return fail("geçerli bir JSON metni değil");
    if (repeatedKey) return fail("JSON nesnesinde aynı anahtar iki kez var: " + tidora::quoted(*repeatedKey));
    return LeadingJson{std::move(value), followed};
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
    auto parsed = parseText(text, AfterValue::Refuse);
    if (!parsed) return parsed.error();
    return std::move(parsed->value);
}

Result<LeadingJson> parseLeadingJson(std::string_view text) { return parseText(text, AfterValue::Report); }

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
