#include "common/json.h"

namespace tidora {
namespace {

// Whether text opens more than limit arrays or objects inside one another,
// in one pass without recursion. Brackets inside strings do not count; a
// backslash in a string hides the character after it, so an escaped quote
// does not end the string. On a malformed text the count may be off, but such
// a text is refused by the parser anyway.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case '"':
                // Jump to the closing quote; strings are most of a large text.
                for (i = text.find_first_of("\"\\", i + 1); i != std::string_view::npos && text[i] == '\\';
                     i = text.find_first_of("\"\\", i + 2)) {
                }
                if (i == std::string_view::npos) return false;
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
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail("geçerli bir JSON metni değil");
    return value;
}

std::string dumpCompact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tidora
