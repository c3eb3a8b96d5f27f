#include "service/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>
#include <span>

#include "os/fake/fake_os.h"
#include "service/app_service.h"
#include "service/bound_operations.h"
#include "service/line_mode.h"
#include "split_lines.h"

namespace tidora {
namespace {

class LineModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerOperations(dispatcher_, app_);
        // Operations of later components use the same binding; these stand in
        // for their argument shapes.
        dispatcher_.bind<CleanRequest>("EchoRequest", [](CleanRequest request) { return request; });
        dispatcher_.bind<std::vector<std::string>, std::int64_t>(
            "Count", [](std::vector<std::string> keys, std::int64_t limit) -> Result<Json> {
                if (limit < 0) return fail("sınır negatif olamaz");
                return Json(static_cast<std::int64_t>(keys.size()) + limit);
            });
        dispatcher_.bind<>("Throws", []() -> Json { throw std::runtime_error("internal detail"); });
    }

    std::string answer(std::string_view line) { return answerLine(dispatcher_, line); }

    std::vector<std::string> run(const std::vector<std::string>& input) {
        std::size_t next = 0;
        std::vector<std::string> output;
        runLineMode(
            dispatcher_,
            [&]() -> std::optional<InputLine> {
                if (next == input.size()) return std::nullopt;
                return InputLine{input[next++]};
            },
            [&](std::string_view line) { output.emplace_back(line); });
        return output;
    }

    os::FakeOs os_;
    Logger log_{os_, [](std::string_view) {}};
    App app_{os_, log_};
    Dispatcher dispatcher_;
};

TEST_F(LineModeTest, AnswersEachRequestOnItsOwnLine) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":1,"method":"BeginAnalysis","params":[]})", R"({"id":1,"result":null})"},
        {R"({"id":"a","method":"CancelAnalysis"})", R"({"id":"a","result":null})"},
        {R"({"method":"BeginAnalysis","params":null})", R"({"id":null,"result":null})"},
        {R"({"id":2,"method":"Count","params":[["a","b"],40]})", R"({"id":2,"result":42})"},
        {R"({"id":3,"method":"Count","params":[null,-1]})", R"({"id":3,"error":"sınır negatif olamaz"})"},
        {R"({"id":4,"method":"EchoRequest","params":[{"ruleKeys":["user_temp"],"x":1}]})",
         R"({"id":4,"result":{"ruleKeys":["user_temp"],"restorePoint":false,"flushDns":false,"storeCache":false,)"
         R"("dism":false,"quarantine":false,"allowElevation":false,"planId":""}})"},
    };
    for (const auto& [request, expected] : cases) EXPECT_EQ(answer(request), expected) << request;
}

TEST_F(LineModeTest, MalformedRequestsGetAnErrorLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"not json", R"({"id":null,"error":"istek satırı okunamadı: geçerli bir JSON metni değil"})"},
        {R"({"id":1,"method":"BeginAnalysis"} trailing)", R"({"id":null,"error":"istek satırı okunamadı: geçerli bir JSON metni değil"})"},
        {"[1,2]", R"({"id":null,"error":"istek bir JSON nesnesi olmalı"})"},
        {R"({"id":7})", R"({"id":7,"error":"istekte işlem adı (\"method\") metin olarak verilmeli"})"},
        {R"({"id":7,"method":5})", R"({"id":7,"error":"istekte işlem adı (\"method\") metin olarak verilmeli"})"},
        {R"({"id":8,"method":"Nope"})", R"({"id":8,"error":"bilinmeyen işlem: \"Nope\""})"},
        {R"({"id":8,"method":"Nope\n\"x"})", R"({"id":8,"error":"bilinmeyen işlem: \"Nope\\n\\\"x\""})"},
        {R"({"id":9,"method":"BeginAnalysis","params":{}})",
         R"({"id":9,"error":"işlemin bağımsız değişkenleri bir JSON dizisi olmalı"})"},
        {R"({"id":10,"method":"BeginAnalysis","params":[1]})",
         R"({"id":10,"error":"BeginAnalysis işlemi 0 bağımsız değişken bekliyor, 1 verildi"})"},
        {R"({"id":11,"method":"Count","params":[["a"]]})",
         R"({"id":11,"error":"Count işlemi 2 bağımsız değişken bekliyor, 1 verildi"})"},
        {R"({"id":12,"method":"Count","params":["a",1]})",
         R"({"id":12,"error":"Count işleminin 1. bağımsız değişkeni geçersiz: metin listesi bekleniyordu"})"},
        {R"({"id":13,"method":"Count","params":[[],1.5]})",
         R"({"id":13,"error":"Count işleminin 2. bağımsız değişkeni geçersiz: tam sayı bekleniyordu"})"},
        {R"({"id":14,"method":"EchoRequest","params":[{"quarantine":1}]})",
         R"({"id":14,"error":"EchoRequest işleminin 1. bağımsız değişkeni geçersiz: \"quarantine\" alanı geçersiz: true ya da false bekleniyordu"})"},
        {R"({"id":15,"method":"Throws"})", R"({"id":15,"error":"Throws işlemi beklenmedik bir hatayla durdu"})"},
        {"{\"id\":\"\xff\",\"method\":\"x\"}", R"({"id":null,"error":"istek satırı okunamadı: geçerli bir JSON metni değil"})"},
        // One request, one reading: with a key twice, neither of the two runs.
        {R"({"id":16,"method":"Nope","method":"BeginAnalysis"})",
         R"({"id":null,"error":"istek satırı okunamadı: JSON nesnesinde aynı anahtar iki kez var: \"method\""})"},
        {R"({"id":17,"method":"EchoRequest","params":[{"quarantine":true,"quarantine":false}]})",
         R"({"id":null,"error":"istek satırı okunamadı: JSON nesnesinde aynı anahtar iki kez var: \"quarantine\""})"},
        // Equal keys in two different objects are no repetition.
        {R"({"id":{"id":1},"method":"BeginAnalysis"})", R"({"id":{"id":1},"result":null})"},
        {"", R"({"id":null,"error":"istek satırı boş"})"},
        {"   \t", R"({"id":null,"error":"istek satırı boş"})"},
    };
    for (const auto& [request, expected] : cases) EXPECT_EQ(answer(request), expected) << request;
    EXPECT_EQ(answerLine(dispatcher_, InputLine{{}, true}),
              R"({"id":null,"error":"istek satırı en çok 1048576 bayt olabilir; bu satır okunmadı"})");
}

TEST_F(LineModeTest, RunsRequestsInOrderUntilInputEndsAnsweringEveryLine) {
    EXPECT_EQ(run({R"({"id":1,"method":"BeginAnalysis"})", "", "garbage", R"({"id":2,"method":"CancelAnalysis"})"}),
              (std::vector<std::string>{R"({"id":1,"result":null})", R"({"id":null,"error":"istek satırı boş"})",
                                        R"({"id":null,"error":"istek satırı okunamadı: geçerli bir JSON metni değil"})",
                                        R"({"id":2,"result":null})"}));
}

// A progress or cancel line is answered while the line before it still runs:
// here the slow line can only end once the cancel line was answered (it
// would give up after ten seconds, were the lines answered one by one).
// Every other line keeps its place after the lines before it.
TEST(LineModeAtOnce, ProgressAndCancelAreAnsweredWhileAnEarlierLineRuns) {
    using namespace std::chrono_literals;
    Dispatcher dispatcher;
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    int polls = 0;
    dispatcher.bind<>("Slow", [&]() -> Json {
        std::unique_lock lock(mu);
        return Json(cv.wait_for(lock, 10s, [&] { return released; }) ? "released" : "timed out");
    });
    dispatcher.bind<>("GetOperationProgress", [&] {
        std::lock_guard lock(mu);
        return Json(++polls);
    });
    dispatcher.bind<>("CancelClean", [&] {
        {
            std::lock_guard lock(mu);
            released = true;
        }
        cv.notify_all();
    });
    dispatcher.bind<>("After", [] { return Json("after"); });
    const std::vector<std::string> input = {
        R"({"id":1,"method":"Slow"})",         R"({"id":2,"method":"GetOperationProgress"})",
        R"({"id":3,"method":"CancelClean"})",  R"({"id":4,"method":"After"})",
        R"({"id":5,"method":"CancelClean","params":[1]})",
    };
    std::size_t next = 0;
    std::vector<std::string> output;
    runLineMode(
        dispatcher,
        [&]() -> std::optional<InputLine> {
            if (next == input.size()) return std::nullopt;
            return InputLine{input[next++]};
        },
        [&](std::string_view line) { output.emplace_back(line); });
    ASSERT_EQ(output.size(), 5u);
    const auto at = [&](std::string_view answer) {
        return std::find(output.begin(), output.end(), answer) - output.begin();
    };
    EXPECT_EQ(output[0], R"({"id":2,"result":1})");
    // The cancel's answer and the slow line's, which the cancel released,
    // are written by two threads at once: either may come first.
    EXPECT_LT(at(R"({"id":3,"result":null})"), at(R"({"id":4,"result":"after"})"));
    EXPECT_LT(at(R"({"id":1,"result":"released"})"), at(R"({"id":4,"result":"after"})"));
    EXPECT_LT(at(R"({"id":4,"result":"after"})"), 5);
    // A line answered at once is still checked as any other.
    EXPECT_LT(at(R"({"id":5,"error":"CancelClean işlemi 0 bağımsız değişken bekliyor, 1 verildi"})"), 5);
}

TEST_F(LineModeTest, DeeplyNestedLinesGetAnErrorAndTheNextLineIsStillAnswered) {
    // 50,000 nested arrays once overflowed the stack when the request was copied.
    const std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
    std::vector<std::string> input = {
        R"({"id":1,"method":"Count","params":[)" + deep + ",1]}",
        R"({"id":)" + deep + R"(,"method":"BeginAnalysis"})",
        R"({"id":2,"method":"Count","params":[[],)" + std::string(50'000, '[') + "]}",
        R"({"id":3,"method":"Count","params":[["a"],1]})",
    };
    const auto output = run(input);
    const std::string refused = R"({"id":null,"error":"istek satırı okunamadı: JSON metni en çok 128 düzey iç içe olabilir"})";
    EXPECT_EQ(output, (std::vector<std::string>{refused, refused, refused, R"({"id":3,"result":2})"}));

    // Nesting up to the limit is still decoded and answered with the argument's own error.
    const std::string request = R"({"id":4,"method":"Count","params":[)" + std::string(kMaxJsonDepth - 2, '[') +
                                std::string(kMaxJsonDepth - 2, ']') + ",1]}";
    EXPECT_EQ(answer(request),
              R"({"id":4,"error":"Count işleminin 1. bağımsız değişkeni geçersiz: metin listesi bekleniyordu"})");
}

TEST_F(LineModeTest, NothingItReadsCanCrashIt) {
    // Random bytes and mutations of valid requests; every line gets an answer
    // that is itself valid JSON.
    const std::string seeds[] = {
        R"({"id":1,"method":"EchoRequest","params":[{"ruleKeys":["a"],"quarantine":true}]})",
        R"({"id":2,"method":"Count","params":[["a","b"],3]})",
        R"({"id":3,"method":"BeginAnalysis","params":[]})",
    };
    std::mt19937 random(12345);
    for (int i = 0; i < 3000; ++i) {
        std::string line = seeds[i % 3];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % line.size();
            switch (random() % 3) {
                case 0: line[at] = static_cast<char>(random() % 256); break;
                case 1: line.erase(at, 1 + random() % 3); break;
                default: line.insert(at, 1, "{}[],:\"0-e\\"[random() % 11]); break;
            }
            if (line.empty()) line = "x";
        }
        const auto parsed = parseJson(answerLine(dispatcher_, line));
        ASSERT_TRUE(parsed) << line;
        EXPECT_TRUE(parsed->contains("result") != parsed->contains("error")) << line;
    }
}

using testing::splitLines;

std::string describe(const std::vector<InputLine>& lines) {
    std::string text;
    for (const auto& line : lines) text += (line.tooLong ? std::string("<too long>") : "[" + line.text + "]") + " ";
    return text;
}

TEST(LineSplitter, CutsLinesAndGivesTooLongOnesWithoutTheirText) {
    struct Case {
        const char* name;
        std::string input;
        const char* lines;
    };
    const Case cases[] = {
        {"plain lines", "a\nbb\n", "[a] [bb] "},
        {"crlf and a last line without end", "a\r\nb\rc\r", "[a] [b\rc] "},
        {"blank lines are lines", "\n\r\n\n", "[] [] [] "},
        {"nothing", "", ""},
        {"exactly the limit", "12345678\n12345678\r\n", "[12345678] [12345678] "},
        {"one past the limit", "123456789\nok\n", "<too long> [ok] "},
        {"far past the limit, in every chunk", std::string(100, 'x') + "\nok\n" + std::string(30, 'y'),
         "<too long> [ok] <too long> "},
        {"long line then its cr and end", std::string(9, 'z') + "\r\n", "<too long> "},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {1, 3, 64 * 1024}) {
            EXPECT_EQ(describe(splitLines(c.input, chunk, 8)), c.lines) << c.name << ", chunks of " << chunk;
        }
    }
}

}  // namespace
}  // namespace tidora
