#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

// Sentences that say how many: counts and the words between them, in the
// order given, with no format read at run time.
//
//   countSentence(3, " dosya işlendi, ", 1, " dosya temizlenemedi.")
//   == "3 dosya işlendi, 1 dosya temizlenemedi."
//
// A count is written in decimal as it is (a negative one with its sign);
// words are copied byte for byte. A bool or a char is no count and does not
// compile.
namespace tidora {

template <class Part>
concept SentenceCount = std::integral<Part> && !std::same_as<Part, bool> && !std::same_as<Part, char>;

template <class Part>
concept SentenceWords = std::convertible_to<const Part&, std::string_view>;

template <class... Parts>
    requires((SentenceCount<Parts> || SentenceWords<Parts>) && ...)
std::string countSentence(const Parts&... parts) {
    std::string sentence;
    const auto append = [&sentence]<class Part>(const Part& part) {
        if constexpr (SentenceCount<Part>) {
            sentence += std::to_string(static_cast<std::int64_t>(part));
        } else {
            sentence += std::string_view(part);
        }
    };
    (append(parts), ...);
    return sentence;
}

}  // namespace tidora
