// The page bridge's request handling on arbitrary requests: headers, the
// session exchange and the body decoded into an operation's arguments.
//
// Input: a method line, a path line, header lines up to an empty line, then
// the body. In header values $HOST, $ORIGIN, $SECRET and $NONCE stand for the
// right values, so that the fuzzer also reaches the checks behind the first.
//
// Checked on every input: nothing crashes or throws; every answer carries a
// status from 200 to 599; a refused request (4xx) ran no operation; every
// answer of /session and /api is one JSON object.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "common/json.h"

namespace {

using namespace tidora;

// Deterministic bytes: the fuzzer must see the same run for the same input.
class CountingRandom final : public os::Random {
public:
    Status randomBytes(std::span<std::uint8_t> out) const override {
        for (auto& byte : out) byte = static_cast<std::uint8_t>(next_++ * 167 + 13);
        return {};
    }

private:
    mutable std::uint32_t next_ = 0;
};

// A clock that stands still: nonces never expire within one input.
class StillClock final : public os::Clock {
public:
    os::TimePoint now() const override { return os::TimePoint(std::chrono::hours(500000)); }
    int utcOffsetSeconds(os::TimePoint) const override { return 0; }
};

std::string substitute(std::string value, const std::string& token, const std::string& replacement) {
    for (auto at = value.find(token); at != std::string::npos; at = value.find(token, at + replacement.size())) {
        value.replace(at, token.size(), replacement);
    }
    return value;
}

std::string_view takeLine(std::string_view& rest) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Dispatcher dispatcher = [] {
        Dispatcher d;
        d.bind<std::string>("Echo", [](std::string text) { return Json(text); });
        d.bind<std::int64_t>("Count", [](std::int64_t n) -> Result<Json> {
            if (n < 0) return fail("negatif olamaz");
            return Json(n);
        });
        d.bind<std::vector<std::string>>("Keys", [](std::vector<std::string> keys) { return Json(keys.size()); });
        d.bind<>("Nothing", [] {});
        return d;
    }();
    static const CountingRandom random;
    static const StillClock clock;

    constexpr std::uint16_t port = 45678;
    bridge::Bridge bridge(port, {}, dispatcher, random, clock, bridge::CaptionButtons::Native);
    std::string secret;
    {
        // A session, so that $SECRET means something.
        const std::string other = bridge.issueNonce().value();
        bridge::Request exchange{"POST", "/session",
                                 {{"Host", "127.0.0.1:45678"}, {"Origin", "http://127.0.0.1:45678"},
                                  {"Content-Type", "application/json"}},
                                 R"({"nonce":")" + other + "\"}"};
        secret = parseJson(bridge.handle(exchange).body).value()["secret"].get<std::string>();
    }
    // Issued after the exchange: a newer nonce voids one still waiting.
    const std::string nonce = bridge.issueNonce().value();

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    bridge::Request request;
    request.method = std::string(takeLine(rest));
    request.path = std::string(takeLine(rest));
    while (!rest.empty()) {
        const std::string_view line = takeLine(rest);
        if (line.empty()) break;
        const auto colon = line.find(':');
        std::string value(colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        value = substitute(value, "$HOST", "127.0.0.1:45678");
        value = substitute(value, "$ORIGIN", "http://127.0.0.1:45678");
        value = substitute(value, "$SECRET", secret);
        value = substitute(value, "$NONCE", nonce);
        request.headers.push_back({std::string(line.substr(0, colon)), std::move(value)});
    }
    request.body = std::string(rest);
    if (request.body.find("$NONCE") != std::string::npos) request.body = substitute(request.body, "$NONCE", nonce);

    const bridge::Reply reply = bridge.handle(request);
    check(reply.status >= 200 && reply.status <= 599);
    if (reply.status >= 400) check(bridge.dispatchedCount() == 0);
    if (request.path == "/session" || request.path.starts_with("/api/")) {
        const auto body = parseJson(reply.body);
        check(body.has_value() && body->is_object());
    }
    return 0;
}
