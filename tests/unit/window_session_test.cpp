#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <regex>

#include "common/json.h"
#include "fake_tree.h"
#include "window/window_session.h"

namespace tidora::window {
namespace {

using namespace std::chrono_literals;

// A window that records what the session asked of it; the test plays the
// page through real HTTP against the address it was shown.
class FakeHost final : public WindowHost {
public:
    explicit FakeHost(Result<Watch> showAnswer) : showAnswer_(std::move(showAnswer)) {}

    bridge::CaptionButtons captionButtons() const override { return bridge::CaptionButtons::Native; }
    Result<Watch> show(std::string_view address) override {
        std::lock_guard lock(mu_);
        addresses_.emplace_back(address);
        shown_.notify_all();
        return showAnswer_;
    }
    bool waitClosed(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mu_);
        return shown_.wait_for(lock, timeout, [this] { return closedByUser_; });
    }
    void minimise() override { record("minimise"); }
    void toggleMaximise() override { record("toggleMaximise"); }
    void bringForward() override { record("bringForward"); }
    void close() override { record("close"); }
    Status openExternal(std::string_view address) override {
        record("open " + std::string(address));
        return {};
    }
    void reportFatal(std::string_view text) override { record("fatal " + std::string(text)); }

    // Waits for the n-th address shown.
    std::string address(std::size_t n = 1) {
        std::unique_lock lock(mu_);
        shown_.wait_for(lock, 10s, [&] { return addresses_.size() >= n; });
        return addresses_.size() >= n ? addresses_[n - 1] : std::string();
    }
    void closeByUser() {
        std::lock_guard lock(mu_);
        closedByUser_ = true;
        shown_.notify_all();
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mu_);
        return calls_;
    }

private:
    void record(std::string call) {
        std::lock_guard lock(mu_);
        calls_.push_back(std::move(call));
    }

    std::mutex mu_;
    std::condition_variable shown_;
    Result<Watch> showAnswer_;
    std::vector<std::string> addresses_;
    std::vector<std::string> calls_;
    bool closedByUser_ = false;
};

// The page's side: trades the nonce of the address and calls operations.
class Page {
public:
    explicit Page(const std::string& address) {
        std::smatch match;
        const std::regex form(R"(http://127\.0\.0\.1:(\d+)/#nonce=([0-9a-f]{32}))");
        if (!std::regex_match(address, match, form)) return;
        port_ = std::stoi(match[1]);
        origin_ = "http://127.0.0.1:" + match[1].str();
        httplib::Client client("127.0.0.1", port_);
        const auto reply =
            client.Post("/session", {{"Origin", origin_}}, R"({"nonce":")" + match[2].str() + "\"}", "application/json");
        if (reply && reply->status == 200) secret_ = parseJson(reply->body).value()["secret"].get<std::string>();
    }
    bool connected() const { return !secret_.empty(); }
    Json call(const std::string& operation, const std::string& body = "[]") const {
        httplib::Client client("127.0.0.1", port_);
        const auto reply = client.Post("/api/" + operation, {{"Origin", origin_}, {"X-Zenvora-Session", secret_}}, body,
                                       "application/json");
        return reply ? parseJson(reply->body).value() : Json("no answer");
    }

private:
    int port_ = 0;
    std::string origin_;
    std::string secret_;
};

struct CapturedStreams {
    std::vector<std::string> errors;
    std::mutex mu;
    ProcessStreams streams{[] { return std::nullopt; }, [](std::string_view) {},
                           [this](std::string_view line) {
                               std::lock_guard lock(mu);
                               errors.emplace_back(line);
                           }};
};

// One program run: the fake machine, the host, the signals and the session
// on a thread of its own, as the program's main thread would run it.
struct SessionRun {
    explicit SessionRun(Result<Watch> showAnswer) : host(std::move(showAnswer)) {}

    std::future<int> start(SessionOptions options = {}) {
        return std::async(std::launch::async,
                          [this, options] { return runWindowSession(machine.os, streams.streams, host, signals, options); });
    }

    testing::FakeMachine machine;
    FakeHost host;
    SessionSignals signals;
    CapturedStreams streams;
};

TEST(WindowSession, PageDrivesTheServiceAndQuitEndsTheSession) {
    SessionRun run(Watch::Window);
    auto& [machine, host, signals, streams] = run;
    auto session = run.start();

    const Page page(host.address());
    ASSERT_TRUE(page.connected());
    // The startup hook ran before the first answer: the database is open.
    EXPECT_TRUE(page.call("GetCleanHistory", "[5]").contains("result"));
    EXPECT_EQ(page.call("WindowMinimise"), Json::parse(R"({"result":null})"));
    EXPECT_EQ(page.call("WindowToggleMaximise"), Json::parse(R"({"result":null})"));
    EXPECT_EQ(page.call("BrowserOpenURL", R"(["https://example.com/yardim"])"), Json::parse(R"({"result":null})"));
    EXPECT_EQ(page.call("BrowserOpenURL", R"(["file:///C:/Windows/System32/calc.exe"])"),
              Json::parse(R"({"error":"yalnızca geçerli bir http ya da https adresi açılabilir"})"));
    EXPECT_EQ(page.call("Quit"), Json::parse(R"({"result":null})"));

    ASSERT_EQ(session.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(session.get(), 0);
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"minimise", "toggleMaximise", "open https://example.com/yardim",
                                                      "close"}));
    // The shutdown hook closed the database: nothing answers any more.
    EXPECT_EQ(page.call("GetDashboard"), Json("no answer"));
}

TEST(WindowSession, EndsWhenTheWindowClosesAndBringsItForwardOnASecondStart) {
    SessionRun run(Watch::Window);
    auto& [machine, host, signals, streams] = run;
    auto session = run.start();
    ASSERT_FALSE(host.address().empty());
    // The answer comes once the window was brought forward, not before.
    EXPECT_TRUE(signals.requestActivationAndWait(10s));
    EXPECT_EQ(host.calls(), std::vector<std::string>{"bringForward"});
    host.closeByUser();
    ASSERT_EQ(session.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(session.get(), 0);
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"bringForward", "close"}));
}

TEST(WindowSession, WithoutAWindowToWatchThePageMustKeepComing) {
    SessionRun run(Watch::Heartbeat);
    auto& [machine, host, signals, streams] = run;
    SessionOptions options;
    options.pageGoneAfter = 1s;
    auto session = run.start(options);

    // A second start opens the page anew: there is no window to bring forward.
    const Page page(host.address());
    ASSERT_TRUE(page.connected());
    EXPECT_TRUE(signals.requestActivationAndWait(10s));
    EXPECT_FALSE(host.address(2).empty());
    // Heartbeats keep the session alive past the limit...
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(page.call("Heartbeat").contains("result"));
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(session.wait_for(0s), std::future_status::timeout);
    }
    // ...and silence ends it.
    ASSERT_EQ(session.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(session.get(), 0);
}

// A second start learns that the window came forward only from a session
// that acted on its request: not from signals nobody reads, nor from a
// session that has ended.
TEST(WindowSession, ActivationIsAnsweredOnlyByARunningSession) {
    SessionSignals unread;
    EXPECT_FALSE(unread.requestActivationAndWait(50ms));

    SessionRun run(Watch::Window);
    auto& [machine, host, signals, streams] = run;
    auto session = run.start();
    ASSERT_FALSE(host.address().empty());
    // Requests from several starts at once are each answered.
    auto first = std::async(std::launch::async, [&] { return signals.requestActivationAndWait(10s); });
    auto second = std::async(std::launch::async, [&] { return signals.requestActivationAndWait(10s); });
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    signals.requestQuit();
    ASSERT_EQ(session.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(session.get(), 0);
    EXPECT_FALSE(signals.requestActivationAndWait(50ms));
    const auto calls = host.calls();
    EXPECT_GE(std::count(calls.begin(), calls.end(), "bringForward"), 1);
    EXPECT_EQ(calls.back(), "close");
}

TEST(WindowSession, NothingToShowThePageIsOneErrorLineAndExitZero) {
    SessionRun run(std::unexpected(Error("tarayıcı bulunamadı")));
    EXPECT_EQ(run.start().get(), 0);
    ASSERT_FALSE(run.streams.errors.empty());
    EXPECT_EQ(run.streams.errors.back(), "Error: tarayıcı bulunamadı");
    auto& host = run.host;
    EXPECT_EQ(host.calls(), std::vector<std::string>{"fatal tarayıcı bulunamadı"});
}

}  // namespace
}  // namespace tidora::window
