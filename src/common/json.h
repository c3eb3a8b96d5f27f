#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tidora {

// Objects keep their keys in insertion order, so records come out in the
// order their tables give.
using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects parseJson accepts: "[]" is one
// level, "[[]]" two, a plain number none.
//
// The library parses with a stack of its own, but copying, comparing and
// dumping a value recurse once per level: about 160 bytes of stack per level
// in an optimised build and about 2 KiB under the sanitizers. A request of
// about 50,000 nested arrays therefore overflowed the stack in the first copy.
// 128 levels need at most some 20 KiB (250 KiB sanitized) of a 1 MiB Windows
// thread stack, which leaves the rest to the operation that receives the
// value, while nothing the system exchanges nests deeper than 5 levels.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses one JSON text without throwing. Trailing content is an error, and so
// is a text nested deeper than kMaxJsonDepth: it is refused before the library
// builds anything, so no value that reaches the rest of the program can
// exhaust the stack. An object that names one key twice is refused too, so
// what a reader sees is the one request there is. Every transport reads its
// requests through here.
Result<Json> parseJson(std::string_view text);

// The first JSON value of a text, read by parseJson's rules, and whether
// anything but white space follows it: for a format that words "a second
// value" in its own text, and where it chooses. parseJson is this with the
// following content refused. The value's end is found lexically, so what
// follows it is never parsed.
struct LeadingJson {
    Json value;
    bool followed = false;
};
Result<LeadingJson> parseLeadingJson(std::string_view text);

// Why a JSON value is not read as a signed 64-bit integer.
enum class JsonIntegerFault {
    // Not a number, or a number with a fraction or an exponent ("1.5", "2.0",
    // "1e3"), within the 64-bit range.
    NotAnInteger,
    // An integer written without a sign above INT64_MAX, up to UINT64_MAX:
    // the parser keeps it as an unsigned integer.
    AboveInt64Max,
    // A whole number beyond the 64-bit range: an integer written with more
    // digits than 64 bits hold (the parser keeps it as floating point), or a
    // whole floating value at or beyond 2^63 in size ("-9223372036854775809",
    // "1e20", "9223372036854775808.0").
    WholeBeyondInt64,
};

// The one reading of a JSON integer as std::int64_t. Each format words the
// faults in its own texts; decodeInt64 gives the wording most share.
std::expected<std::int64_t, JsonIntegerFault> readInt64(const Json& value);

// readInt64 with the request and record texts: "sayı çok büyük" for an
// integer above INT64_MAX, "tam sayı bekleniyordu" for everything else that
// is not one, a whole number beyond 64 bits included.
Result<std::int64_t> decodeInt64(const Json& value);

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string dumpCompact(const Json& value);

}  // namespace tidora
