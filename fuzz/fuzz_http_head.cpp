// The bridge server's reading of a request head on arbitrary bytes, as they
// arrive in pieces: nothing crashes, the head's end is found the same way
// whatever the pieces, and a head that is read stays within every limit the
// server relies on (one body length at most 1 MiB, a path from the root,
// field values without a line break, a method that is a token).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/http_wire.h"

namespace {

using namespace tidora::bridge;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte sets the size of the pieces the bytes arrive in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto whole = findHeadEnd(bytes, 0);
    std::optional<std::size_t> found;
    std::size_t searched = 0;
    for (std::size_t have = std::min(piece, bytes.size());; have = std::min(have + piece, bytes.size())) {
        found = findHeadEnd(bytes.substr(0, have), searched);
        searched = have;
        if (found || have == bytes.size()) break;
    }
    check(found == whole);
    if (!whole) return 0;

    const auto parsed = parseRequestHead(bytes.substr(0, *whole));
    if (const auto* refusal = std::get_if<HttpRefusal>(&parsed)) {
        check(refusal->status >= 400 && refusal->status <= 599 && !refusal->text.empty());
        const std::string answer = serializeReply(refusalReply(*refusal), true);
        check(answer.starts_with("HTTP/1.1 " + std::to_string(refusal->status) + " "));
        return 0;
    }
    const RequestHead& head = std::get<RequestHead>(parsed);
    check(head.bodyBytes <= kMaxBodyBytes);
    check(!head.request.method.empty() && head.request.method.find_first_of(" \r\n") == std::string::npos);
    check(head.request.path.starts_with('/') && head.request.path.find_first_of(" ?#\r\n") == std::string::npos);
    check(head.request.headers.size() <= kMaxHeaderFields);
    for (const Header& header : head.request.headers) {
        check(header.value.find_first_of("\r\n") == std::string::npos);
        check(!header.name.empty() && header.name.find_first_of(" :\r\n") == std::string::npos);
    }
    return 0;
}
