#include "bridge/http_wire.h"

#include <algorithm>
#include <charconv>

#include "common/json.h"
#include "common/text.h"

namespace tidora::bridge {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// A method longer than any HTTP defines is not one.
constexpr std::size_t kMaxMethodBytes = 16;

HttpRefusal refusal(int status, std::string text) { return HttpRefusal{status, std::move(text)}; }

// tchar of RFC 9110: the characters of a method or a field name.
bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::ranges::all_of(text, isTokenChar); }

// Visible ASCII and bytes of UTF-8, tab and space inside: no control
// character, no bare CR or LF that another reader could split on.
bool isFieldValue(std::string_view value) {
    return std::ranges::none_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// The path of an origin-form target ("/api/Echo?x" → "/api/Echo"): visible
// ASCII only, as a browser percent-encodes everything else.
std::optional<std::string> targetPath(std::string_view target) {
    if (!target.starts_with('/')) return std::nullopt;
    if (!std::ranges::all_of(target, [](char c) { return c > 0x20 && c < 0x7F; })) return std::nullopt;
    return std::string(target.substr(0, target.find_first_of("?#")));
}

std::optional<std::size_t> decimal(std::string_view text) {
    // More digits than any body the server takes: refused as too large below.
    if (text.empty() || text.size() > 12 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::size_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Status";
    }
}

}  // namespace

std::optional<std::size_t> findHeadEnd(std::string_view buffer, std::size_t from) {
    // The empty line may straddle the previous search's end.
    const std::size_t start = from < kHeadEnd.size() ? 0 : from - (kHeadEnd.size() - 1);
    const auto at = buffer.find(kHeadEnd, start);
    if (at == std::string_view::npos) return std::nullopt;
    return at + kHeadEnd.size();
}

std::variant<RequestHead, HttpRefusal> parseRequestHead(std::string_view head) {
    if (head.size() > kMaxHeadBytes) return refusal(431, "istek başlıkları 16 KiB sınırını aşıyor");
    if (!head.ends_with(kHeadEnd)) return refusal(400, "istek başlıkları eksik");
    head.remove_suffix(kLineEnd.size());  // the empty line; each line below ends in CR LF

    const auto takeLine = [&head]() -> std::optional<std::string_view> {
        const auto end = head.find(kLineEnd);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end + kLineEnd.size());
        // A bare LF ends a line for some readers and not for others.
        if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) {
            return std::nullopt;
        }
        return line;
    };

    RequestHead parsed;
    const auto requestLine = takeLine();
    if (!requestLine) return refusal(400, "istek satırı geçersiz");
    const auto firstSpace = requestLine->find(' ');
    const auto lastSpace = requestLine->rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) return refusal(400, "istek satırı geçersiz");
    const std::string_view method = requestLine->substr(0, firstSpace);
    const std::string_view target = requestLine->substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = requestLine->substr(lastSpace + 1);
    if (!isToken(method) || method.size() > kMaxMethodBytes) return refusal(400, "istek satırı geçersiz");
    auto path = targetPath(target);
    if (!path) return refusal(400, "istek satırı geçersiz");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return refusal(version.starts_with("HTTP/") ? 505 : 400, "yalnızca HTTP/1.1 desteklenir");
    }
    parsed.request.method = std::string(method);
    parsed.request.path = std::move(*path);
    parsed.keepAlive = version == "HTTP/1.1";

    std::size_t contentLengths = 0;
    bool transferEncoding = false;
    while (!head.empty()) {
        const auto line = takeLine();
        if (!line) return refusal(400, "istek başlığı geçersiz");
        // A line starting with a blank continues the previous one (obsolete
        // folding), which readers join in different ways.
        const auto colon = line->find(':');
        if (colon == std::string_view::npos) return refusal(400, "istek başlığı geçersiz");
        const std::string_view name = line->substr(0, colon);
        std::string_view value = line->substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        if (!isToken(name) || !isFieldValue(value)) return refusal(400, "istek başlığı geçersiz");
        if (parsed.request.headers.size() == kMaxHeaderFields) return refusal(431, "istekte çok fazla başlık var");

        if (asciiEqualIgnoringCase(name, "Content-Length")) {
            if (++contentLengths > 1) return refusal(400, "Content-Length başlığı birden çok kez verildi");
            const auto length = decimal(value);
            if (!length) return refusal(400, "Content-Length başlığı geçersiz");
            if (*length > kMaxBodyBytes) return refusal(413, "istek gövdesi 1 MiB sınırını aşıyor");
            parsed.bodyBytes = *length;
        } else if (asciiEqualIgnoringCase(name, "Transfer-Encoding")) {
            transferEncoding = true;
        } else if (asciiEqualIgnoringCase(name, "Connection")) {
            const std::string option = trimSpace(value);
            if (asciiEqualIgnoringCase(option, "close")) parsed.keepAlive = false;
        } else if (asciiEqualIgnoringCase(name, "Expect")) {
            if (!asciiEqualIgnoringCase(trimSpace(value), "100-continue")) return refusal(400, "Expect başlığı geçersiz");
            parsed.expectContinue = true;
        }
        parsed.request.headers.push_back(Header{std::string(name), std::string(value)});
    }
    if (transferEncoding) {
        if (contentLengths > 0) return refusal(400, "Content-Length ile Transfer-Encoding birlikte kullanılamaz");
        return refusal(501, "Transfer-Encoding desteklenmiyor");
    }
    return parsed;
}

std::string serializeReply(const Reply& reply, bool closeAfter) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reasonPhrase(reply.status)) + "\r\n";
    const auto field = [&out](std::string_view name, std::string_view value) {
        out.append(name).append(": ").append(value).append(kLineEnd);
    };
    for (const Header& header : securityHeaders()) field(header.name, header.value);
    for (const Header& header : reply.headers) field(header.name, header.value);
    if (!reply.contentType.empty()) field("Content-Type", reply.contentType);
    field("Content-Length", std::to_string(reply.body.size()));
    if (closeAfter) field("Connection", "close");
    out.append(kLineEnd);
    out.append(reply.body);
    return out;
}

Reply refusalReply(const HttpRefusal& refusal) {
    Json body = Json::object();
    body["error"] = refusal.text;
    return Reply{refusal.status, "application/json; charset=utf-8", dumpCompact(body), {}};
}

}  // namespace tidora::bridge
