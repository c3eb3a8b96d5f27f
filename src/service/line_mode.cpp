#include "service/line_mode.h"

#include "common/text.h"

namespace tidora {
namespace {

std::string answer(const Json& id, const Result<Json>& outcome) {
    Json reply = Json::object();
    reply["id"] = id;
    if (outcome) {
        reply["result"] = *outcome;
    } else {
        reply["error"] = outcome.error().text();
    }
    return dumpCompact(reply);
}

}  // namespace

std::optional<std::string> answerLine(const Dispatcher& dispatcher, std::string_view line) {
    if (trimSpace(line).empty()) return std::nullopt;
    const auto request = parseJson(line);
    // parseJson also refuses texts nested too deeply to copy or answer safely.
    if (!request) return answer(nullptr, failWrapped("istek satırı okunamadı", request.error()));
    if (!request->is_object()) return answer(nullptr, fail("istek bir JSON nesnesi olmalı"));

    const auto idIt = request->find("id");
    const Json id = idIt == request->end() ? Json(nullptr) : *idIt;
    const auto methodIt = request->find("method");
    if (methodIt == request->end() || !methodIt->is_string()) {
        return answer(id, fail("istekte işlem adı (\"method\") metin olarak verilmeli"));
    }
    const auto paramsIt = request->find("params");
    const Json params = (paramsIt == request->end() || paramsIt->is_null()) ? Json::array() : *paramsIt;
    return answer(id, dispatcher.call(methodIt->get_ref<const std::string&>(), params));
}

void runLineMode(const Dispatcher& dispatcher, const LineReader& readLine, const LineWriter& writeLine) {
    while (const auto line = readLine()) {
        if (const auto reply = answerLine(dispatcher, *line)) writeLine(*reply);
    }
}

}  // namespace tidora
