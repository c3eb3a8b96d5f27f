// Any bytes as one line-mode request: decoding the request and the operation's
// arguments must end in an answer, never in a crash or a stack overflow. The
// answer is one JSON object that parses again, holds either a result or an
// error text, and carries back the request's id.

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "service/line_mode.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Dispatcher dispatcher = makeDispatcher();
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto reply = answerLine(dispatcher, line);
    if (!reply) return 0;  // a blank line

    const auto answer = parseJson(*reply);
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
    return 0;
}
