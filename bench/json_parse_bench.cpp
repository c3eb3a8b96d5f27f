// Native benchmark of parseJson, which counts the nesting before it parses,
// against the library's parser alone, on large flat texts:
//   tidora_json_bench [megabytes]
// prints, for a text of records and a text of long strings, the megabytes per
// second of both, and of the nesting count alone (the same text made one level
// too deep at its very end, so parseJson counts it all and parses nothing).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/json.h"

namespace {

// A history-like array of flat records, a mix of keys, strings and numbers.
std::string recordsText(std::size_t bytes) {
    std::string text = "[";
    for (int i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += ',';
        text += R"({"id":)" + std::to_string(i) +
                R"(,"path":"C:\\Users\\kullanıcı\\AppData\\Local\\Temp\\dosya-)" + std::to_string(i) +
                R"(.tmp","bytes":)" + std::to_string(i * 4096) + R"(,"ok":true,"tags":["a","b"]})";
    }
    return text + "]";
}

// Few values, long strings with escapes: where a byte-by-byte count costs most.
std::string stringsText(std::size_t bytes) {
    std::string text = "[";
    for (int i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += ',';
        text += '"';
        for (int j = 0; j < 400; ++j) text += j % 50 == 0 ? "\\\"[" : "metin ";
        text += '"';
    }
    return text + "]";
}

template <class Fn>
double bestSeconds(Fn fn) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    const std::pair<const char*, std::string> inputs[] = {
        {"records", recordsText(megabytes << 20)},
        {"strings", stringsText(megabytes << 20)},
    };
    for (const auto& [name, text] : inputs) {
        const double library = bestSeconds([&] {
            if (tidora::Json::parse(text, nullptr, false).is_discarded()) std::abort();
        });
        const double checked = bestSeconds([&] {
            if (!tidora::parseJson(text)) std::abort();
        });
        const std::string tooDeepAtTheEnd =
            text.substr(0, text.size() - 1) + "," + std::string(tidora::kMaxJsonDepth, '[');
        const double countOnly = bestSeconds([&] {
            if (tidora::parseJson(tooDeepAtTheEnd)) std::abort();
        });
        const double mb = static_cast<double>(text.size()) / (1 << 20);
        std::printf("%s: %.0f MiB, library %.0f MiB/s, parseJson %.0f MiB/s, nesting count alone %.0f MiB/s "
                    "(%.1f%% of the library's time)\n",
                    name, mb, mb / library, mb / checked, mb / countOnly, 100.0 * countOnly / library);
    }
    return 0;
}
