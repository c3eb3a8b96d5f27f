#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/bridge_server.h"
#include "bridge_floods.h"
#include "common/json.h"
#include "fake_tree.h"
#include "service/app_service.h"
#include "service/bound_operations.h"

namespace tidora::bridge {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kPort = 40123;
const std::string kHost = "127.0.0.1:40123";
const std::string kOrigin = "http://127.0.0.1:40123";

constexpr PageAsset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8", "<!doctype html><title>Tidora</title>"},
    {"/assets/index.js", "text/javascript; charset=utf-8", "console.log(1)"},
};

std::optional<std::string_view> header(const Reply& reply, std::string_view name) {
    for (const Header& h : reply.headers) {
        if (h.name == name) return h.value;
    }
    return std::nullopt;
}

Json body(const Reply& reply) { return parseJson(reply.body).value(); }

// A bridge over a dispatcher whose one operation counts its calls.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        dispatcher_.bind<std::string>("Echo", [this](std::string text) {
            ++calls_;
            return Json(text);
        });
        dispatcher_.bind<>("Fails", [this]() -> Status {
            ++calls_;
            return fail("işlem başarısız");
        });
    }

    std::string nonce() { return bridge_.issueNonce().value(); }

    Request post(std::string path, std::string body) const {
        return Request{"POST", std::move(path),
                       {{"Host", kHost}, {"Origin", kOrigin}, {"Content-Type", "application/json"}},
                       std::move(body)};
    }

    Reply exchange(const std::string& n) { return bridge_.handle(post("/session", R"({"nonce":")" + n + "\"}")); }

    std::string secret() {
        const Reply reply = exchange(nonce());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return body(reply)["secret"].get<std::string>();
    }

    Request call(std::string operation, std::string body, const std::string& secret) const {
        Request request = post("/api/" + std::move(operation), std::move(body));
        request.headers.push_back({"X-Zenvora-Session", secret});
        return request;
    }

    os::FakeOs os_;
    Dispatcher dispatcher_;
    std::atomic<int> calls_{0};
    Bridge bridge_{kPort, kAssets, dispatcher_, os_, os_, CaptionButtons::Native};
};

TEST_F(BridgeTest, NonceTradedOnceForTheSessionSecret) {
    const std::string n = nonce();
    EXPECT_EQ(n.size(), 32u);
    EXPECT_EQ(bridge_.launchAddress(n), kOrigin + "/#nonce=" + n);

    const Reply first = exchange(n);
    ASSERT_EQ(first.status, 200) << first.body;
    const Json answer = body(first);
    const std::string secret = answer["secret"].get<std::string>();
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(answer["frame"], "native");

    const Reply again = exchange(n);
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(body(again)["error"], "başlatma anahtarı geçersiz ya da kullanılmış");
}

// The launch address can be read by other processes of the machine (the
// browser's command line, its history), so a nonce must be worth nothing
// soon after it was made, and holding an old one must give nothing.
TEST_F(BridgeTest, NoncesAreShortLivedAndOnePageHoldsTheSession) {
    // A second page trades a nonce of its own: it gets a new secret, and the
    // first page's secret is void from then on.
    const std::string firstSecret = secret();
    EXPECT_EQ(bridge_.handle(call("Echo", R"(["a"])", firstSecret)).status, 200);
    const std::string secondSecret = secret();
    EXPECT_NE(secondSecret, firstSecret);
    EXPECT_EQ(bridge_.handle(call("Echo", R"(["a"])", firstSecret)).status, 401);
    EXPECT_EQ(bridge_.handle(call("Echo", R"(["a"])", secondSecret)).status, 200);

    // A newer nonce voids an older one that was never traded.
    const std::string older = nonce();
    const std::string newer = nonce();
    EXPECT_EQ(exchange(older).status, 403);
    EXPECT_EQ(exchange(newer).status, 200);

    // A nonce lives a minute; one that has expired is gone for good, even if
    // the clock were set back.
    const std::string onTime = nonce();
    os_.advance(kNonceLifetime - 1s);
    EXPECT_EQ(exchange(onTime).status, 200);
    const std::string late = nonce();
    os_.advance(kNonceLifetime);
    EXPECT_EQ(exchange(late).status, 403);
    os_.advance(-kNonceLifetime);
    EXPECT_EQ(exchange(late).status, 403);

    // A wrong guess does not use up the nonce the page is about to trade.
    const std::string waiting = nonce();
    EXPECT_EQ(exchange("00112233445566778899aabbccddeeff").status, 403);
    EXPECT_EQ(exchange(waiting).status, 200);
}

TEST_F(BridgeTest, SessionRefusals) {
    const std::string n = nonce();
    struct Case {
        const char* what;
        std::function<void(Request&)> spoil;
        int status;
    };
    const Case cases[] = {
        {"foreign origin", [](Request& r) { r.headers[1].value = "http://evil.example"; }, 403},
        {"no origin", [](Request& r) { r.headers.erase(r.headers.begin() + 1); }, 403},
        {"host by name", [](Request& r) { r.headers[0].value = "localhost:40123"; }, 403},
        {"text body", [](Request& r) { r.headers[2].value = "text/plain"; }, 415},
        {"no nonce", [](Request& r) { r.body = "{}"; }, 400},
        {"not json", [](Request& r) { r.body = "{"; }, 400},
        {"wrong nonce", [](Request& r) { r.body = R"({"nonce":"00112233445566778899aabbccddeeff"})"; }, 403},
        {"get", [](Request& r) { r.method = "GET"; }, 405},
    };
    for (const Case& c : cases) {
        Request request = post("/session", R"({"nonce":")" + n + "\"}");
        c.spoil(request);
        EXPECT_EQ(bridge_.handle(request).status, c.status) << c.what;
    }
    // None of them used the nonce up.
    EXPECT_EQ(exchange(n).status, 200);
}

TEST_F(BridgeTest, OperationsRunOnlyForTheSessionsOwnRequests) {
    const std::string secret = this->secret();
    const std::string port = std::to_string(kPort);
    struct Case {
        const char* what;
        std::function<void(Request&)> spoil;
        int status;
    };
    const Case cases[] = {
        {"no secret", [](Request& r) { r.headers.pop_back(); }, 401},
        {"wrong secret", [](Request& r) { r.headers.back().value[0] ^= 1; }, 401},
        {"short secret", [](Request& r) { r.headers.back().value.pop_back(); }, 401},
        {"two secrets", [&](Request& r) { r.headers.push_back({"x-zenvora-session", secret}); }, 401},
        {"host localhost", [](Request& r) { r.headers[0].value = "localhost:40123"; }, 403},
        {"host other port", [](Request& r) { r.headers[0].value = "127.0.0.1:40124"; }, 403},
        {"host other name", [](Request& r) { r.headers[0].value = "evil.example"; }, 403},
        {"host twice", [](Request& r) { r.headers.push_back({"host", "evil.example"}); }, 403},
        {"no host", [](Request& r) { r.headers.erase(r.headers.begin()); }, 403},
        {"no origin", [](Request& r) { r.headers.erase(r.headers.begin() + 1); }, 403},
        {"foreign origin", [](Request& r) { r.headers[1].value = "http://evil.example"; }, 403},
        {"origin null", [](Request& r) { r.headers[1].value = "null"; }, 403},
        {"origin localhost", [](Request& r) { r.headers[1].value = "http://localhost:40123"; }, 403},
        {"form post", [](Request& r) { r.headers[2].value = "application/x-www-form-urlencoded"; }, 415},
        {"text plain", [](Request& r) { r.headers[2].value = "text/plain"; }, 415},
        {"no content type", [](Request& r) { r.headers.erase(r.headers.begin() + 2); }, 415},
        {"body over 1 MiB", [](Request& r) { r.body = "[\"" + std::string(kMaxBodyBytes - 3, 'a') + "\"]"; }, 413},
        {"unknown operation", [](Request& r) { r.path = "/api/Format"; }, 404},
        {"no operation", [](Request& r) { r.path = "/api/"; }, 404},
        {"get on api", [](Request& r) { r.method = "GET"; }, 405},
        {"put on api", [](Request& r) { r.method = "PUT"; }, 405},
        {"body not json", [](Request& r) { r.body = "[\"a\""; }, 400},
        {"body not an array", [](Request& r) { r.body = R"({"0":"a"})"; }, 400},
    };
    for (const Case& c : cases) {
        Request request = call("Echo", R"(["hallo"])", secret);
        c.spoil(request);
        const Reply reply = bridge_.handle(request);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_TRUE(body(reply)["error"].is_string()) << c.what;
        EXPECT_FALSE(header(reply, "Access-Control-Allow-Origin")) << c.what;
    }
    EXPECT_EQ(calls_, 0);
    EXPECT_EQ(bridge_.dispatchedCount(), 0u);

    // The unspoilt request runs; a body of exactly 1 MiB is still accepted.
    const Reply ok = bridge_.handle(call("Echo", R"(["hallo"])", secret));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(body(ok)["result"], "hallo");
    const std::string big = "[\"" + std::string(kMaxBodyBytes - 4, 'a') + "\"]";
    ASSERT_EQ(big.size(), kMaxBodyBytes);
    EXPECT_EQ(bridge_.handle(call("Echo", big, secret)).status, 200);
    EXPECT_EQ(calls_, 2);
}

TEST_F(BridgeTest, NoOperationBeforeTheExchange) {
    // Before any exchange there is no secret; an empty header must not match it.
    const Reply reply = bridge_.handle(call("Echo", R"(["a"])", ""));
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(calls_, 0);
}

TEST_F(BridgeTest, OperationErrorsAndBadArgumentsAreAnswersNotRefusals) {
    const std::string secret = this->secret();
    const Reply failed = bridge_.handle(call("Fails", "[]", secret));
    EXPECT_EQ(failed.status, 200);
    EXPECT_EQ(body(failed), Json::parse(R"({"error":"işlem başarısız"})"));

    const Reply wrongType = bridge_.handle(call("Echo", "[5]", secret));
    EXPECT_EQ(body(wrongType)["error"], "Echo işleminin 1. bağımsız değişkeni geçersiz: metin bekleniyordu");
}

TEST_F(BridgeTest, PageServedFromMemoryOnlyUnderItsOwnHost) {
    Request get{"GET", "/", {{"Host", kHost}}, ""};
    Reply index = bridge_.handle(get);
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(index.body, kAssets[0].body);

    get.path = "/assets/index.js";
    EXPECT_EQ(bridge_.handle(get).contentType, "text/javascript; charset=utf-8");
    get.method = "HEAD";
    EXPECT_EQ(bridge_.handle(get).body, "");

    get.method = "GET";
    get.path = "/../secret.txt";
    EXPECT_EQ(bridge_.handle(get).status, 404);
    get.path = "/assets/index.js";
    get.headers[0].value = "attacker.example:40123";
    EXPECT_EQ(bridge_.handle(get).status, 403);
}

TEST(SecurityHeaders, StrictPolicyNoSniffingNoReferrerNoCaching) {
    std::map<std::string, std::string> headers;
    for (const Header& h : securityHeaders()) headers[h.name] = h.value;
    const std::string policy = headers["Content-Security-Policy"];
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
    EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff");
    EXPECT_EQ(headers["Referrer-Policy"], "no-referrer");
    EXPECT_EQ(headers["Cache-Control"], "no-store");
    EXPECT_EQ(headers.count("Access-Control-Allow-Origin"), 0u);
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1#top", true},
        {"HTTPS://Example.com:8443/x", true},
        {"https://[::1]:8080/", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"ms-settings:privacy", false},
        {R"(C:\Windows\System32\cmd.exe)", false},
        {"https:example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/", false},
        {"https://[]/", false},
        {"https://user:pass@example.com/", false},
        {"https://example.com/a b", false},
        {"https://example.com/\"&calc", false},
        {"https://example.com\\..\\x", false},
        {"https://example.com/\n", false},
        {"", false},
        {"httpx://example.com", false},
        // A percent sign only as an escape: the shell would put a variable's
        // value in place of %NAME%.
        {"https://example.com/a%20b?q=%C3%A7", true},
        {"https://example.com/%WINEPREFIX%", false},
        {"https://example.com/?u=%USERNAME%&p=%PATH%", false},
        {"https://example.com/%", false},
        {"https://example.com/%4", false},
        {"https://example.com/%4g", false},
        {"https://%41.example.com/", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isWebAddress(c.address), c.allowed) << c.address;
    EXPECT_TRUE(isWebAddress("https://e.com/" + std::string(2000, 'a')));
    EXPECT_FALSE(isWebAddress("https://e.com/" + std::string(2100, 'a')));
}

// The same rules over real sockets: the server passes every request through
// the bridge and adds the security headers to every answer, its own included.
class BridgeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatcher_.bind<std::string>("Echo", [this](std::string text) {
            ++calls_;
            return Json(text);
        });
        port_ = server_.bindLoopback().value();
        bridge_.emplace(port_, kAssets, dispatcher_, os_, os_, CaptionButtons::Page);
        server_.serve(*bridge_);
    }
    void TearDown() override { server_.stop(); }

    httplib::Headers pageHeaders() const {
        const std::string origin = "http://127.0.0.1:" + std::to_string(port_);
        return {{"Origin", origin}};
    }

    std::string exchange() {
        httplib::Client client("127.0.0.1", port_);
        const std::string n = bridge_->issueNonce().value();
        const auto reply = client.Post("/session", pageHeaders(), R"({"nonce":")" + n + "\"}", "application/json");
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        return parseJson(reply->body).value()["secret"].get<std::string>();
    }

    os::FakeOs os_;
    Dispatcher dispatcher_;
    std::atomic<int> calls_{0};
    BridgeServer server_{4};
    std::uint16_t port_ = 0;
    std::optional<Bridge> bridge_;
};

TEST_F(BridgeServerTest, ExchangeCallAndRefusalsOverTheWire) {
    const std::string secret = exchange();
    httplib::Client client("127.0.0.1", port_);
    auto headers = pageHeaders();
    headers.emplace("X-Zenvora-Session", secret);

    const auto ok = client.Post("/api/Echo", headers, R"(["merhaba"])", "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, R"({"result":"merhaba"})");
    EXPECT_EQ(ok->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(ok->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(ok->has_header("Access-Control-Allow-Origin"));

    // Over the limit the server itself refuses, before reading on.
    const auto big = client.Post("/api/Echo", headers, std::string(kMaxBodyBytes + 1, ' '), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_EQ(big->get_header_value("Content-Security-Policy").empty(), false);

    const auto byName = httplib::Client("localhost", port_).Post("/api/Echo", headers, "[\"x\"]", "application/json");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->status, 403);

    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
    EXPECT_EQ(calls_, 1);
}

TEST_F(BridgeServerTest, CallsRunInParallel) {
    // Two calls that each wait for the other can only both finish when the
    // server runs them at the same time.
    std::atomic<int> arrived{0};
    dispatcher_.bind<>("Meet", [&arrived]() -> Status {
        ++arrived;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (arrived < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        if (arrived < 2) return fail("yalnız kaldı");
        return {};
    });
    const std::string secret = exchange();
    auto headers = pageHeaders();
    headers.emplace("X-Zenvora-Session", secret);
    std::string answers[2];
    std::thread callers[2];
    for (int i = 0; i < 2; ++i) {
        callers[i] = std::thread([&, i] {
            const auto reply = httplib::Client("127.0.0.1", port_).Post("/api/Meet", headers, "[]", "application/json");
            answers[i] = reply ? reply->body : "no answer";
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(answers[0], R"({"result":null})");
    EXPECT_EQ(answers[1], R"({"result":null})");
}

TEST_F(BridgeServerTest, PipelinedRequestsAndRefusalsOverTheWire) {
    const std::string secret = exchange();
    // Two calls in one write: both are answered, in order, on one connection.
    testing::TestConnection pipelined(port_);
    std::string twice = testing::pageRequest(port_, "/api/Echo", R"(["bir"])", secret);
    twice.replace(twice.find("Connection: close\r\n"), 19, "");
    twice += testing::pageRequest(port_, "/api/Echo", R"(["iki"])", secret);
    ASSERT_TRUE(pipelined.send(twice));
    const std::string answers = pipelined.readUntilClosed(10s);
    const auto first = answers.find(R"({"result":"bir"})");
    EXPECT_NE(first, std::string::npos) << answers;
    EXPECT_NE(answers.find(R"({"result":"iki"})", first), std::string::npos) << answers;

    // A request that could be framed two ways is refused and its connection
    // closed; whatever it carried never reaches an operation.
    struct Case {
        const char* what;
        std::string from, to;
        const char* status;
    };
    const Case cases[] = {
        {"two lengths", "Content-Length: ", "Content-Length: 0\r\nContent-Length: ", "400"},
        {"length and chunked", "Content-Length: ", "Transfer-Encoding: chunked\r\nContent-Length: ", "400"},
        {"host with a blank after", "\r\nOrigin", " \r\nOrigin", "403"},
        {"head without end", "\r\n\r\n", "\r\nX: " + std::string(20000, 'a'), "431"},
    };
    const int before = calls_;
    for (const Case& c : cases) {
        std::string request = testing::pageRequest(port_, "/api/Echo", R"(["x"])", secret);
        request.replace(request.find(c.from), c.from.size(), c.to);
        testing::TestConnection connection(port_);
        ASSERT_TRUE(connection.send(request)) << c.what;
        const std::string answer = connection.readUntilClosed(10s);
        EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << c.what << ": " << answer;
        EXPECT_NE(answer.find("Content-Security-Policy: "), std::string::npos) << c.what;
    }
    EXPECT_EQ(calls_, before);
}

TEST_F(BridgeServerTest, SaturatedWhileEveryWorkerIsBusyAndCallsWait) {
    // Four workers, five calls that hold until released: one waits.
    std::atomic<bool> release{false};
    std::atomic<int> holding{0};
    dispatcher_.bind<>("Hold", [&] {
        ++holding;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    const std::string secret = exchange();
    EXPECT_FALSE(server_.saturated());
    std::vector<std::thread> callers;
    for (int i = 0; i < 5; ++i) {
        callers.emplace_back([&] {
            testing::TestConnection connection(port_);
            (void)connection.send(testing::pageRequest(port_, "/api/Hold", "[]", secret));
            (void)connection.readUntilClosed(20s);
        });
    }
    // A worker counts as busy from the moment it takes a call, a little
    // before the operation itself starts.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!(server_.saturated() && holding == 4) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(server_.saturated());
    EXPECT_EQ(holding, 4);
    release = true;
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(holding, 5);
    EXPECT_FALSE(server_.saturated());
}

TEST(BridgeServerFloods, ThePageIsAnsweredWhileIdleAndSlowConnectionsPileUp) {
    os::FakeOs os;
    const testing::FloodResult result = testing::floodAndCall(os, os, 4);
    std::cout << "slowest call under floods: " << result.slowestCall.count() << " ms\n";
    EXPECT_EQ(result.callsAnswered, 7);
    EXPECT_LT(result.slowestCall, 1s);
    EXPECT_EQ(result.incompleteRequestsRefused, 14);
}

// The real service behind the bridge, many clients at once: mixed operations,
// and two cleans racing for one plan, of which exactly one may run.
TEST(BridgeService, ManyClientsAndTwoCleansRacingForOnePlan) {
    testing::FakeMachine machine;
    for (int i = 0; i < 20; ++i) machine.file(testing::local("Temp\\old-" + std::to_string(i) + ".tmp"), 100, 48h);
    const Logger log(machine.os, [](std::string_view) {});
    App app(machine.os, log);
    Dispatcher dispatcher;
    registerOperations(dispatcher, app);
    app.startup();

    BridgeServer server(8);
    const std::uint16_t port = server.bindLoopback().value();
    Bridge bridge(port, {}, dispatcher, machine.os, machine.os, CaptionButtons::Page);
    server.serve(bridge);

    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    httplib::Client setup("127.0.0.1", port);
    const auto session = setup.Post("/session", {{"Origin", origin}},
                                    R"({"nonce":")" + bridge.issueNonce().value() + "\"}", "application/json");
    ASSERT_TRUE(session);
    const std::string secret = parseJson(session->body).value()["secret"].get<std::string>();
    const httplib::Headers headers{{"Origin", origin}, {"X-Zenvora-Session", secret}};
    const auto post = [&](httplib::Client& client, const std::string& operation, const std::string& body) {
        const auto reply = client.Post("/api/" + operation, headers, body, "application/json");
        return reply && reply->status == 200 ? parseJson(reply->body).value() : Json("no answer");
    };

    const Json plan = post(setup, "PlanClean", R"([{"ruleKeys":["user_temp"]}])");
    ASSERT_TRUE(plan.contains("result")) << plan.dump();
    const std::string cleanBody =
        R"([{"ruleKeys":["user_temp"],"planId":")" + plan["result"]["id"].get<std::string>() + "\"}]";

    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    std::atomic<int> cleansDone{0};
    std::atomic<int> cleansRefused{0};
    for (int i = 0; i < 2; ++i) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            const Json answer = post(client, "Clean", cleanBody);
            if (answer.contains("result") && answer["result"]["ok"] == true) ++cleansDone;
            if (answer.contains("error")) ++cleansRefused;
        });
    }
    const char* mixed[][2] = {{"GetDashboard", "[]"},      {"GetCleanHistory", "[5]"}, {"GetQuarantineJobs", "[]"},
                              {"Analyze", R"([["user_temp"]])"}, {"BeginAnalysis", "[]"},    {"CancelAnalysis", "[]"}};
    for (int i = 0; i < 12; ++i) {
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            for (int round = 0; round < 5; ++round) {
                const auto& [operation, body] = mixed[(i + round) % std::size(mixed)];
                // Analyze may meet a concurrent CancelAnalysis and answer
                // with its error; every call must be answered either way.
                const Json answer = post(client, operation, body);
                if (answer.contains("result") || answer.contains("error")) ++answered;
            }
        });
    }
    for (auto& client : clients) client.join();
    server.stop();
    app.shutdown();

    EXPECT_EQ(cleansDone, 1);
    EXPECT_EQ(cleansRefused, 1);
    EXPECT_EQ(answered, 60);
    EXPECT_FALSE(machine.exists(testing::local("Temp\\old-0.tmp")));
}

}  // namespace
}  // namespace tidora::bridge
