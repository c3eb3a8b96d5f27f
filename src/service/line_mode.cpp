#include "service/line_mode.h"

#include <array>
#include <utility>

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

// A line as given: without its "\r", or marked too long.
InputLine takeLine(std::string_view text, bool skipped, std::size_t maxLineBytes) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    InputLine line;
    line.tooLong = skipped || text.size() > maxLineBytes;
    if (!line.tooLong) line.text = text;
    return line;
}

}  // namespace

LineSplitter::LineSplitter(ReadChunk read, std::size_t maxLineBytes)
    : read_(std::move(read)), maxLineBytes_(maxLineBytes) {}

std::optional<InputLine> LineSplitter::next() {
    std::size_t searched = begin_;
    for (;;) {
        const auto end = pending_.find('\n', searched);
        if (end != std::string::npos) {
            InputLine line = takeLine({pending_.data() + begin_, end - begin_}, skipping_, maxLineBytes_);
            skipping_ = false;
            begin_ = end + 1;
            return line;
        }
        // Past the limit without an end of line: the line is too long
        // whatever follows, so its bytes need not be kept. One byte more than
        // the limit is kept for an "\r" that may end it.
        if (pending_.size() - begin_ > maxLineBytes_ + 1) {
            skipping_ = true;
            pending_.clear();
            begin_ = 0;
        }
        if (finished_) {
            if (!skipping_ && begin_ == pending_.size()) return std::nullopt;
            InputLine last = takeLine({pending_.data() + begin_, pending_.size() - begin_}, skipping_, maxLineBytes_);
            skipping_ = false;
            pending_.clear();
            begin_ = 0;
            return last;
        }
        // Lines already given go before more is read, so what is kept is only
        // the line being read.
        pending_.erase(0, begin_);
        begin_ = 0;
        searched = pending_.size();
        std::array<char, 64 * 1024> buffer;
        const std::size_t read = read_(buffer);
        if (read == 0) {
            finished_ = true;
            continue;
        }
        pending_.append(buffer.data(), read);
    }
}

std::string answerLine(const Dispatcher& dispatcher, const InputLine& line) {
    if (line.tooLong) {
        return answer(nullptr, fail("istek satırı en çok " + std::to_string(kMaxRequestLineBytes) +
                                    " bayt olabilir; bu satır okunmadı"));
    }
    return answerLine(dispatcher, line.text);
}

std::string answerLine(const Dispatcher& dispatcher, std::string_view line) {
    if (trimSpace(line).empty()) return answer(nullptr, fail("istek satırı boş"));
    const auto request = parseJson(line);
    // parseJson also refuses texts nested too deeply to copy or answer
    // safely, and objects that name a key twice.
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
    while (const auto line = readLine()) writeLine(answerLine(dispatcher, *line));
}

}  // namespace tidora
