#pragma once

// HTTP/1.1 as the bridge's server reads and writes it: the head of a request
// (request line and header fields) and the bytes of an answer. No sockets
// here, so every rule is tested and fuzzed on plain bytes.
//
// The page's browser is the only client the bridge serves, and it sends
// plain, well-formed requests; everything a browser never sends is refused
// instead of interpreted, because two readings of one request (ours and a
// proxy's, or ours and the next request's) are how requests are smuggled:
//   - lines end in CR LF; a field folded over two lines, a blank before the
//     colon, a control character in a value: refused;
//   - the body is framed by one Content-Length only: the field twice (equal
//     or not) or together with Transfer-Encoding is refused, and so is any
//     Transfer-Encoding (a browser's fetch of a text body never chunks);
//   - a value is the bytes after the colon and one optional space, kept as
//     sent: blanks around a Host are not trimmed away to make it match;
//   - the head is at most kMaxHeadBytes, the body at most kMaxBodyBytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/bridge.h"

namespace tidora::bridge {

inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
inline constexpr std::size_t kMaxHeaderFields = 100;

// The request line and header fields of one request; its body follows.
struct RequestHead {
    Request request;  // body still empty
    std::size_t bodyBytes = 0;
    // HTTP/1.1 without "Connection: close": another request may follow.
    bool keepAlive = false;
    // The client waits for "100 Continue" before it sends the body.
    bool expectContinue = false;
};

// A request the server answers with status and text and then closes the
// connection, since what follows it in the stream cannot be told apart.
struct HttpRefusal {
    int status = 400;
    std::string text;
};

// Where the head that starts buffer ends (just past its empty line), once it
// has arrived. The search resumes at `from` (bytes before it were searched
// by an earlier call).
[[nodiscard]] std::optional<std::size_t> findHeadEnd(std::string_view buffer, std::size_t from);

// Reads a complete head, empty line included, as findHeadEnd delimits it.
[[nodiscard]] std::variant<RequestHead, HttpRefusal> parseRequestHead(std::string_view head);

// The bytes of an answer: status line, the security headers, the reply's own,
// Content-Type, Content-Length and, when the connection ends after it,
// "Connection: close"; then the body.
[[nodiscard]] std::string serializeReply(const Reply& reply, bool closeAfter);

// An answer the server makes itself: {"error": text}.
[[nodiscard]] Reply refusalReply(const HttpRefusal& refusal);

}  // namespace tidora::bridge
