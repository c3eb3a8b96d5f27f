#pragma once

#include <functional>
#include <string_view>

#include "os/os.h"

namespace tidora {

// The process log: English lines for whoever reads standard error, each
// prefixed with the local date and time. Nothing user-facing goes here.
class Logger {
public:
    using Sink = std::function<void(std::string_view line)>;
    Logger(const os::Clock& clock, Sink sink) : clock_(clock), sink_(std::move(sink)) {}
    void print(std::string_view message) const;

private:
    const os::Clock& clock_;
    Sink sink_;
};

}  // namespace tidora
