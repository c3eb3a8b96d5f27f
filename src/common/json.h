#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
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
// exhaust the stack. Every transport reads its requests through here.
Result<Json> parseJson(std::string_view text);

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string dumpCompact(const Json& value);

}  // namespace tidora
