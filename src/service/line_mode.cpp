#include "service/line_mode.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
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

namespace {

// One line read: the request to run, or the answer of a line that is none.
struct LineRequest {
    Json id;
    std::string method;
    Json params;
    std::optional<std::string> refused;
};

LineRequest refusedLine(const Json& id, const Error& error) { return {id, {}, {}, answer(id, std::unexpected(error))}; }

LineRequest readRequest(std::string_view line) {
    if (trimSpace(line).empty()) return refusedLine(nullptr, Error("istek satırı boş"));
    auto request = parseJson(line);
    // parseJson also refuses texts nested too deeply to copy or answer
    // safely, and objects that name a key twice.
    if (!request) return refusedLine(nullptr, failWrapped("istek satırı okunamadı", request.error()).error());
    if (!request->is_object()) return refusedLine(nullptr, Error("istek bir JSON nesnesi olmalı"));

    const auto idIt = request->find("id");
    const Json id = idIt == request->end() ? Json(nullptr) : *idIt;
    const auto methodIt = request->find("method");
    if (methodIt == request->end() || !methodIt->is_string()) {
        return refusedLine(id, Error("istekte işlem adı (\"method\") metin olarak verilmeli"));
    }
    const auto paramsIt = request->find("params");
    Json params = (paramsIt == request->end() || paramsIt->is_null()) ? Json::array() : std::move(*paramsIt);
    return {id, methodIt->get<std::string>(), std::move(params), std::nullopt};
}

LineRequest readRequest(const InputLine& line) {
    if (line.tooLong) {
        return refusedLine(nullptr, Error("istek satırı en çok " + std::to_string(kMaxRequestLineBytes) +
                                          " bayt olabilir; bu satır okunmadı"));
    }
    return readRequest(std::string_view(line.text));
}

std::string answerRequest(const Dispatcher& dispatcher, const LineRequest& request) {
    if (request.refused) return *request.refused;
    return answer(request.id, dispatcher.call(request.method, request.params));
}

bool answeredAtOnce(const LineRequest& request) {
    return !request.refused &&
           std::find(kAnsweredAtOnce.begin(), kAnsweredAtOnce.end(), request.method) != kAnsweredAtOnce.end();
}

// The lines that wait for the one in hand, read ahead so that a request
// answered at once behind them is seen.
constexpr std::size_t kMaxWaitingLines = 16;

}  // namespace

std::string answerLine(const Dispatcher& dispatcher, const InputLine& line) {
    return answerRequest(dispatcher, readRequest(line));
}

std::string answerLine(const Dispatcher& dispatcher, std::string_view line) {
    return answerRequest(dispatcher, readRequest(line));
}

void runLineMode(const Dispatcher& dispatcher, const LineReader& readLine, const LineWriter& writeLine) {
    std::mutex writing;  // one answer line at a time, whoever writes it
    const auto write = [&](const std::string& line) {
        std::lock_guard lock(writing);
        writeLine(line);
    };
    std::mutex mu;
    std::condition_variable changed;
    std::deque<LineRequest> waiting;
    bool ended = false;
    const auto work = [&] {
        for (;;) {
            std::unique_lock lock(mu);
            changed.wait(lock, [&] { return ended || !waiting.empty(); });
            if (waiting.empty()) return;
            LineRequest next = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            changed.notify_all();
            write(answerRequest(dispatcher, next));
        }
    };
    std::thread worker;
    try {
        worker = std::thread(work);
    } catch (const std::system_error&) {
        // No thread to be had: every line in turn, as they come.
        while (const auto line = readLine()) write(answerLine(dispatcher, *line));
        return;
    }
    while (const auto line = readLine()) {
        LineRequest request = readRequest(*line);
        if (answeredAtOnce(request)) {
            write(answerRequest(dispatcher, request));
            continue;
        }
        std::unique_lock lock(mu);
        changed.wait(lock, [&] { return waiting.size() < kMaxWaitingLines; });
        waiting.push_back(std::move(request));
        lock.unlock();
        changed.notify_all();
    }
    {
        std::lock_guard lock(mu);
        ended = true;
    }
    changed.notify_all();
    worker.join();
}

}  // namespace tidora
