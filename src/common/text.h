#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidora {

// Lower-case hexadecimal digits, high nibble first.
std::string hexLower(std::span<const std::uint8_t> bytes);

// The text in double quotes with escapes, so that quotes, backslashes and
// control characters cannot blur where it starts and ends.
std::string quoted(std::string_view text);

std::string trimSpace(std::string_view text);

// Equal when only the case of ASCII letters differs, as HTTP compares field
// names and media types.
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);

// The texts trimmed of surrounding white space, empty ones dropped and exact
// repeats dropped (case-sensitive; first occurrence kept, order kept).
std::vector<std::string> uniqueNonEmptyStrings(const std::vector<std::string>& texts);

}  // namespace tidora
