#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/dispatcher.h"

namespace tidora {

// The longest request line that is read: as much as the page may send in one
// call. A longer line is answered with an error and never held in memory.
inline constexpr std::size_t kMaxRequestLineBytes = 1024 * 1024;

// One line of input without its end of line, or the mark that it was longer
// than the limit (its text is then not kept).
struct InputLine {
    std::string text;
    bool tooLong = false;
};

// Cuts a byte stream into lines at "\n" (an "\r" before it is dropped; the
// last line may end without one). A line longer than the limit is given as
// too long while its rest is skipped as it arrives, so the splitter never
// holds more than the limit and one chunk.
class LineSplitter {
public:
    // Fills the buffer with the next bytes of input; 0 at the end of input.
    using ReadChunk = std::function<std::size_t(std::span<char> buffer)>;

    explicit LineSplitter(ReadChunk read, std::size_t maxLineBytes = kMaxRequestLineBytes);

    // The next line, or nothing once the input has ended.
    std::optional<InputLine> next();

private:
    ReadChunk read_;
    std::size_t maxLineBytes_;
    std::string pending_;
    std::size_t begin_ = 0;  // where the line being read starts in pending_
    bool skipping_ = false;  // inside a line already given as too long
    bool finished_ = false;
};

// One JSON request per line: {"id":1,"method":"Analyze","params":[["user_temp"]]}.
// The answer, on one line: {"id":1,"result":...} or {"id":1,"error":"..."}.
// Every line gets exactly one answer, so a script can pair them by position:
// a line that is blank, too long, not JSON, nested deeper than kMaxJsonDepth
// or naming a key twice is answered with an error and id null.
std::string answerLine(const Dispatcher& dispatcher, const InputLine& line);
std::string answerLine(const Dispatcher& dispatcher, std::string_view line);

using LineReader = std::function<std::optional<InputLine>()>;
using LineWriter = std::function<void(std::string_view line)>;

// Operations answered as soon as their line is read, also while an earlier
// line still runs: they only look at or flag what runs now, and never wait
// for it, so they can watch and stop a clean.
inline constexpr std::array<std::string_view, 2> kAnsweredAtOnce = {"GetOperationProgress", "CancelClean"};

// Answers each request in order until the input ends, so that a later line
// may use what an earlier one made (a plan, say). The requests run one after
// another on a thread of their own while the input goes on being read: a
// request for one of kAnsweredAtOnce is answered at once, ahead of the
// answers still to come for earlier lines (its answer says what ran when it
// was read); every other answer comes in the order of its line. Reading
// pauses while 16 lines wait for their turn. Returns once the last answer
// is written.
void runLineMode(const Dispatcher& dispatcher, const LineReader& readLine, const LineWriter& writeLine);

}  // namespace tidora
