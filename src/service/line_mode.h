#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/dispatcher.h"

namespace tidora {

// One JSON request per line: {"id":1,"method":"Analyze","params":[["user_temp"]]}.
// The answer, on one line: {"id":1,"result":...} or {"id":1,"error":"..."}.
// A line that is not JSON, or nests deeper than kMaxJsonDepth, is answered
// with id null. Blank lines get no answer.
std::optional<std::string> answerLine(const Dispatcher& dispatcher, std::string_view line);

using LineReader = std::function<std::optional<std::string>()>;
using LineWriter = std::function<void(std::string_view line)>;

// Answers each request in order until the input ends, so that a later line
// may use what an earlier one made (a plan, say).
void runLineMode(const Dispatcher& dispatcher, const LineReader& readLine, const LineWriter& writeLine);

}  // namespace tidora
