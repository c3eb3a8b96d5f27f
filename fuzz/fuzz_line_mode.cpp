// Any bytes as line-mode input: decoding the request and the operation's
// arguments must end in an answer, never in a crash or a stack overflow. The
// answer is one JSON object that parses again, holds either a result or an
// error text, and carries back the request's id. The same bytes cut into
// lines by a splitter with a small limit give one answer per line, each one
// of those forms.

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <stdexcept>
#include <string_view>

#include "service/line_mode.h"
#include "tests/shared/split_lines.h"

namespace {

using namespace tidora;

// Operations with the argument shapes the real ones use: none, an integer, a
// text, a text list with an integer, and records decoded from objects.
Dispatcher makeDispatcher() {
    Dispatcher dispatcher;
    dispatcher.bind<>("None", [] {});
    dispatcher.bind<std::int64_t>("Number", [](std::int64_t n) -> Result<Json> {
        if (n < 0) return fail("sayı negatif olamaz");
        return Json(n);
    });
    dispatcher.bind<std::string>("Text", [](std::string text) { return Json(text); });
    dispatcher.bind<std::vector<std::string>, std::int64_t>(
        "Count", [](std::vector<std::string> keys, std::int64_t limit) {
            return Json(static_cast<std::int64_t>(keys.size()) + (limit % 1000));
        });
    dispatcher.bind<CleanRequest>("EchoRequest", [](CleanRequest request) { return request; });
    dispatcher.bind<AppDataCleanupRequest, std::string>(
        "EchoAppData", [](AppDataCleanupRequest request, std::string) { return request; });
    dispatcher.bind<>("Throws", []() -> Json { throw std::runtime_error("internal detail"); });
    return dispatcher;
}

// The splitter, fed the bytes in chunks of a few sizes with a limit of 64
// bytes, gives exactly the lines of a plain split at "\n", each too long or
// whole.
void checkSplitter(std::string_view input) {
    constexpr std::size_t kLimit = 64;
    std::vector<InputLine> expected;
    for (std::size_t start = 0; start < input.size();) {
        const auto end = std::min(input.find('\n', start), input.size());
        std::string_view text = input.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        expected.push_back(text.size() > kLimit ? InputLine{{}, true} : InputLine{std::string(text), false});
        start = end + 1;
    }
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65}, std::size_t{4096}}) {
        const std::vector<InputLine> lines = testing::splitLines(input, chunk, kLimit);
        if (lines.size() != expected.size()) std::abort();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].tooLong != expected[i].tooLong || lines[i].text != expected[i].text) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Dispatcher dispatcher = makeDispatcher();
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto answer = parseJson(answerLine(dispatcher, line));
    if (!answer || !answer->is_object() || !answer->contains("id")) std::abort();
    const bool hasResult = answer->contains("result");
    const auto error = answer->find("error");
    if (hasResult == (error != answer->end())) std::abort();
    if (!hasResult && (!error->is_string() || error->get_ref<const std::string&>().empty())) std::abort();

    const auto request = parseJson(line);
    if (request && request->is_object()) {
        const auto id = request->find("id");
        if ((*answer)["id"] != (id == request->end() ? Json(nullptr) : *id)) std::abort();
    } else if (!(*answer)["id"].is_null() || hasResult) {
        std::abort();
    }
    checkSplitter(line);
    return 0;
}
