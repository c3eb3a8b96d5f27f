#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "common/error.h"

namespace tidora {

// Objects keep their keys in insertion order, so records come out in the
// order their tables give.
using Json = nlohmann::ordered_json;

// Parses one JSON text without throwing. Trailing content is an error.
Result<Json> parseJson(std::string_view text);

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string dumpCompact(const Json& value);

}  // namespace tidora
