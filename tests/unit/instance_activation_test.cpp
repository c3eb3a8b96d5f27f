/*
 * Tests how a second start asks the instance already running in the session to show its window,
 * and when it must give up. The asking side runs in the test body and the serving side on a
 * thread, as two fake processes joined by one fake pipe host. A request passes through three
 * steps: the asker looks at who serves the pipe, grants that process the foreground, then sends
 * one byte that makes the server call its show-window callback. Tests call the serve helper first,
 * or during an ask to imitate a late server, and the thread has to be joined before the listener
 * it uses is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "os/fake/fake_elevation.h"
#include "os/fake/fake_os.h"
#include "window/instance_activation.h"

namespace tidora::window {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr std::uint32_t kAskingProcess = 101;
constexpr std::uint32_t kServingProcess = 202;
const std::string kCleanerPath = R"(C:\Users\Test\AppData\Local\Programs\Zenvora\ZenvoraTidora.exe)";
const std::string kUserSid = "S-1-5-21-1004336348-1177238915-682003330-1001";
// Both the asking process and a genuine server carry this identity. Path and SID must both match,
// though the path may differ in letter case.
const os::ProcessIdentity kCleanerOfTheUser{kCleanerPath, kUserSid};
const std::string kPipeName = R"(\\.\pipe\ZenvoraTidora-instance-S-1-5-5-0-271828)";

// Two fake processes of one session: the start that asks, and whatever
// serves the instance's pipe, whose program and user the asking side sees as
// `serving`.
class InstanceActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        os_.setCurrentProcessId(kAskingProcess);
        os_.setProcessIdentity(kAskingProcess, kCleanerOfTheUser);
    }

    // The serving side's listener, served on a thread until the test ends.
    void serve(Result<os::ProcessIdentity> serving, std::function<bool()> showWindow) {
        // Set before the pipe exists, because an asker may already be waiting on another thread
        // and could look up the identity as soon as it connects.
        os_.setProcessIdentity(kServingProcess, std::move(serving));
        auto listener = listenForActivation(servingPipes_);
        ASSERT_TRUE(listener) << listener.error().text();
        listener_ = std::move(*listener);
        server_ = std::thread([this, showWindow = std::move(showWindow)] { serveActivations(*listener_, showWindow); });
    }
    void TearDown() override { stopServing(); }
    // Closing the listener is what lets serveActivations return, so it comes before the join; the
    // reset comes last because the thread still uses the listener until then. A second call, as
    // from TearDown after a test has stopped the server itself, finds nothing left to do.
    void stopServing() {
        if (listener_) listener_->close();
        if (server_.joinable()) server_.join();
        listener_.reset();
    }

    ActivationAnswer ask(std::chrono::milliseconds limit = 2s) {
        return askForActivation(askingPipes_, os_, kPipeName, [this](std::uint32_t id) {
            std::lock_guard lock(mu_);
            granted_.push_back(id);
            // The right must be there before the instance reads a request.
            servedBytesAtGrant_.push_back(servingPipes_.bytesRead());
        }, limit);
    }
    // Empties the record as it is read, so each case of a table sees just its own grants. The lock
    // is needed because ask may run on another thread.
    std::vector<std::uint32_t> granted() {
        std::lock_guard lock(mu_);
        return std::exchange(granted_, {});
    }
    std::vector<std::size_t> servedBytesAtGrant() {
        std::lock_guard lock(mu_);
        return std::exchange(servedBytesAtGrant_, {});
    }

    // The host is declared before the two pipe objects built on it, so it is constructed first and
    // destroyed after them.
    os::FakeOs os_;
    os::FakePipeHost host_;
    os::FakePipes askingPipes_{host_, kAskingProcess};
    os::FakePipes servingPipes_{host_, kServingProcess};
    std::unique_ptr<os::PipeListener> listener_;
    std::thread server_;
    std::mutex mu_;
    std::vector<std::uint32_t> granted_;
    std::vector<std::size_t> servedBytesAtGrant_;
};

TEST_F(InstanceActivationTest, PipeNameAndAccessFollowTheLogonSession) {
    EXPECT_EQ(activationPipeName(servingPipes_).value(), kPipeName);
    ASSERT_TRUE(listenForActivation(servingPipes_));  // dropped at once: the name is free again
    // The deny entry for network logons stands ahead of the allow entries. Besides SYSTEM and
    // administrators, access goes to the logon session's SID, the same one that ends the pipe
    // name.
    EXPECT_EQ(servingPipes_.listenedDescriptors(),
              std::vector<std::string>{"D:P(D;;GA;;;NU)(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;S-1-5-5-0-271828)"});
    // With no logon session SID among the groups there is nothing to build the name from, so the
    // result is an error and not a name shared between sessions.
    servingPipes_.setTokenGroups(std::vector<os::TokenGroup>{{"S-1-5-11", 0x7}});
    EXPECT_EQ(activationPipeName(servingPipes_).error().text(), "geçerli Windows oturum SID bilgisi bulunamadı");
}

// Whoever serves the pipe is answered only as what the system says it is.
TEST_F(InstanceActivationTest, OnlyTheCleanerOfTheUserIsAskedAndGivenTheForeground) {
    const auto identity = [](std::string path, std::string sid) -> Result<os::ProcessIdentity> {
        return os::ProcessIdentity{std::move(path), std::move(sid)};
    };
    struct Case {
        const char* name;
        Result<os::ProcessIdentity> serving;
        bool windowShown;  // what the serving instance's session reports
        ActivationAnswer answer;
        bool asked;  // granted the foreground and sent the request
    };
    const Case cases[] = {
        {"the running cleaner shows its window", kCleanerOfTheUser, true, ActivationAnswer::Shown, true},
        {"the running cleaner, path written otherwise",
         identity(R"(c:\users\test\appdata\local\programs\zenvora\ZENVORATIDORA.exe)", kUserSid), true,
         ActivationAnswer::Shown, true},
        {"the running cleaner's window does not come", kCleanerOfTheUser, false, ActivationAnswer::NoAnswer, true},
        {"another program holds the pipe", identity(R"(C:\Users\Test\Downloads\tool.exe)", kUserSid), true,
         ActivationAnswer::NoAnswer, false},
        {"the cleaner of another user", identity(kCleanerPath, "S-1-5-21-1004336348-1177238915-682003330-1002"), true,
         ActivationAnswer::NoAnswer, false},
        {"the serving process cannot be queried", std::unexpected(Error("erişim engellendi")), true,
         ActivationAnswer::NoAnswer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The byte count runs on across cases. The first three cases each deliver one byte, so the
        // fourth starts at 3 and must still be at 3 when it ends.
        const std::size_t servedBefore = servingPipes_.bytesRead();
        std::atomic<int> shown = 0;
        serve(c.serving, [&] {
            ++shown;
            return c.windowShown;
        });
        EXPECT_EQ(ask(), c.answer);
        // Joining the thread makes the counts below final, ends its use of the local counter, and
        // frees the pipe name for the next case.
        stopServing();
        // The callback runs even when it then reports failure: in the third case it is called
        // once, yet the answer is NoAnswer.
        EXPECT_EQ(shown.load(), c.asked ? 1 : 0);
        EXPECT_EQ(granted(), c.asked ? std::vector<std::uint32_t>{kServingProcess} : std::vector<std::uint32_t>{});
        EXPECT_EQ(servedBytesAtGrant(), c.asked ? std::vector<std::size_t>{servedBefore} : std::vector<std::size_t>{});
        EXPECT_EQ(servingPipes_.bytesRead() - servedBefore, c.asked ? 1u : 0u) << "what the serving side was told";
    }
}

TEST_F(InstanceActivationTest, NobodyServingMeansNoAnswerAfterTheLimit) {
    // Only the instance's other names are held: no pipe at all.
    const auto start = SteadyClock::now();
    EXPECT_EQ(ask(300ms), ActivationAnswer::NoAnswer);
    // A missing pipe must not end the wait early, since the instance may still be starting up.
    EXPECT_GE(SteadyClock::now() - start, 300ms);
    EXPECT_TRUE(granted().empty());
}

TEST_F(InstanceActivationTest, AnInstanceThatServesItsPipeLateIsStillAsked) {
    auto asked = std::async(std::launch::async, [this] { return ask(3s); });
    // Long enough for the asker to find no pipe at first, and well inside its 3s limit.
    std::this_thread::sleep_for(250ms);
    serve(kCleanerOfTheUser, [] { return true; });
    EXPECT_EQ(asked.get(), ActivationAnswer::Shown);
    EXPECT_EQ(granted(), std::vector<std::uint32_t>{kServingProcess});
}

TEST_F(InstanceActivationTest, AnInstanceThatHangsIsGivenUpOnAtTheLimit) {
    std::promise<void> release;
    // Shared because the callback is stored in a std::function, which needs a copyable lambda; a
    // plain future cannot be copied.
    auto released = release.get_future().share();
    serve(kCleanerOfTheUser, [released] {
        released.wait();
        return true;
    });
    const auto start = SteadyClock::now();
    EXPECT_EQ(ask(300ms), ActivationAnswer::NoAnswer);
    EXPECT_LT(SteadyClock::now() - start, 5s);
    // Without this the server thread would stay in the callback and the join in TearDown would
    // never return. The checks above are EXPECTs, so a failure there still reaches this line.
    release.set_value();
}

// One start after another is served, also after one that sent nonsense or
// nothing at all.
TEST_F(InstanceActivationTest, TheInstanceServesOneStartAfterAnother) {
    std::atomic<int> shown = 0;
    serve(kCleanerOfTheUser, [&] {
        ++shown;
        return true;
    });
    {
        auto stranger = askingPipes_.connectPipe(kPipeName, 1s);
        ASSERT_TRUE(stranger);
        const std::uint8_t nonsense[1] = {'x'};
        ASSERT_TRUE((*stranger)->write(nonsense));
        // Bounds the read below, so a server that neither answers nor hangs up fails the test
        // instead of blocking it.
        ASSERT_TRUE((*stranger)->setDeadline(SteadyClock::now() + 5s));
        std::uint8_t answer[1] = {};
        EXPECT_FALSE((*stranger)->read(answer)) << "nonsense was answered";
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ask(), ActivationAnswer::Shown);
    // Three and not four: the stranger's byte never reached the callback.
    EXPECT_EQ(shown.load(), 3);
}

}  // namespace
}  // namespace tidora::window
