#include "common/software_identity.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "common/unicode_classes.h"
#include "common/utf.h"
#include "common/windows_path.h"

namespace tidora {
namespace {

// Words that say what kind of company made a thing, not which thing it is.
constexpr std::array<std::string_view, 12> kDroppedWords = {
    "inc",  "incorporated", "corp",    "corporation", "co",           "company",
    "llc",  "ltd",          "limited", "software",    "technologies", "technology",
};

bool droppedWord(std::string_view word) {
    return std::find(kDroppedWords.begin(), kDroppedWords.end(), word) != kDroppedWords.end();
}

}  // namespace

std::string normalizeSoftwareIdentity(std::string_view text) {
    const std::string trimmed = trimSpace(text);
    std::string key;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty() && !droppedWord(word)) key += word;
        word.clear();
    };
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const char32_t cp = simpleLowerCase(utf::decodeNext(trimmed, pos));
        // Bytes that are not UTF-8 decode above the Unicode range and so
        // separate words like any other non-letter.
        if (cp < utf::kInvalidBase && isLetterOrDecimalDigit(cp)) {
            utf::appendUtf8(word, cp);
        } else {
            endWord();
        }
    }
    endWord();
    return key;
}

std::string executableBaseName(std::string_view text) {
    std::string_view reference = text;
    while (!reference.empty() && reference.front() == '"') reference.remove_prefix(1);
    while (!reference.empty() && reference.back() == '"') reference.remove_suffix(1);
    std::string cut = trimSpace(reference);
    if (const auto comma = cut.find(','); comma != std::string::npos) cut.resize(comma);
    while (!cut.empty() && winpath::isSeparator(cut.back())) cut.pop_back();
    if (cut.empty()) return {};
    const auto separator = cut.find_last_of("\\/");
    std::string name = separator == std::string::npos ? cut : cut.substr(separator + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace tidora
