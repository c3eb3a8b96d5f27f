#pragma once

// A second start asks the running instance of the logon session for its
// window, through a pipe that instance serves, and waits for its answer.
//
// Anyone can take the instance's names first, so neither side trusts a name:
// - the pipe reports which process serves it; only one that runs this
//   program's file as this user gets the foreground right, or the request;
// - the answer comes only after the instance's session brought its window
//   forward, so a stuck instance, or one that is not ours, gives none;
// - without an answer within kActivationAnswerLimit the second start says so
//   instead of ending silently (kSilentInstanceText).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "os/os.h"
#include "os/pipes.h"

namespace tidora::window {

// How long a second start waits for the window to come forward.
inline constexpr std::chrono::milliseconds kActivationAnswerLimit{5000};
// How long the instance waits for its session to show the window: less than
// the asking side waits, so that an answer still reaches it.
inline constexpr std::chrono::milliseconds kActivationShowLimit{4000};

inline constexpr std::string_view kActivationPipePrefix = R"(\\.\pipe\ZenvoraTidora-instance-)";

// What a second start shows when the running instance did not answer.
inline constexpr std::string_view kSilentInstanceText =
    "Zenvora Tidora zaten çalışıyor gibi görünüyor, ancak penceresi yanıt vermedi. Çalışan kopyayı kapatıp "
    "yeniden deneyin ya da Windows'u yeniden başlatın.";

// The prefix and the logon session's SID: one pipe per logon session, as the
// instance's Local\ names are the session's.
Result<std::string> activationPipeName(const os::Pipes& pipes);

// The pipe, with the access list of this logon session (as the elevated
// clean's pipe). Fails when the name is taken.
Result<std::unique_ptr<os::PipeListener>> listenForActivation(const os::Pipes& pipes);

// Serves requests until the listener is closed or fails. Each is answered
// only when showWindow() reports that the window was brought forward.
void serveActivations(os::PipeListener& listener, const std::function<bool()>& showWindow);

enum class ActivationAnswer {
    Shown,     // the running instance brought its window forward
    NoAnswer,  // nothing answered in time, or what answers is not this program
};

// Asks the instance serving pipeName for its window. grantForeground is
// called with the serving process's id just before the request, and only
// when it runs this program as this user: the instance takes the foreground
// as soon as it acts, so the right must be there first.
ActivationAnswer askForActivation(const os::Pipes& pipes, const os::Processes& processes, std::string_view pipeName,
                                  const std::function<void(std::uint32_t processId)>& grantForeground,
                                  std::chrono::milliseconds limit = kActivationAnswerLimit);

}  // namespace tidora::window
