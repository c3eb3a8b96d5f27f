#include "bridge/http_wire.h"

#include <gtest/gtest.h>

#include <variant>

namespace tidora::bridge {
namespace {

const std::string kHead =
    "POST /api/Echo?x=1 HTTP/1.1\r\n"
    "Host: 127.0.0.1:40123\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 9\r\n"
    "\r\n";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(HttpWire, ReadsThePlainRequestABrowserSends) {
    const auto parsed = parseRequestHead(kHead);
    ASSERT_TRUE(std::holds_alternative<RequestHead>(parsed)) << std::get<HttpRefusal>(parsed).text;
    const RequestHead& head = std::get<RequestHead>(parsed);
    EXPECT_EQ(head.request.method, "POST");
    EXPECT_EQ(head.request.path, "/api/Echo");
    EXPECT_EQ(head.bodyBytes, 9u);
    EXPECT_TRUE(head.keepAlive);
    EXPECT_FALSE(head.expectContinue);
    ASSERT_EQ(head.request.headers.size(), 3u);
    EXPECT_EQ(head.request.headers[0].name, "Host");
    EXPECT_EQ(head.request.headers[0].value, "127.0.0.1:40123");
}

// Every way a head can be read two ways (by us and by whatever sits between,
// or as the end of one request and the start of the next) is refused.
TEST(HttpWire, RefusesWhatCouldBeReadTwoWays) {
    struct Case {
        const char* what;
        std::string head;
        int status;  // 0: accepted
        std::string hostValue = "127.0.0.1:40123";
    };
    const Case cases[] = {
        {"two equal lengths", replaced(kHead, "\r\n\r\n", "\r\nContent-Length: 9\r\n\r\n"), 400},
        {"two lengths", replaced(kHead, "\r\n\r\n", "\r\ncontent-length: 90\r\n\r\n"), 400},
        {"length and chunked", replaced(kHead, "\r\n\r\n", "\r\nTransfer-Encoding: chunked\r\n\r\n"), 400},
        {"chunked alone", replaced(kHead, "Content-Length: 9", "Transfer-Encoding: chunked"), 501},
        {"signed length", replaced(kHead, "Length: 9", "Length: +9"), 400},
        {"list of lengths", replaced(kHead, "Length: 9", "Length: 9, 9"), 400},
        {"blank after length", replaced(kHead, "Length: 9", "Length: 9 "), 400},
        {"length over 1 MiB", replaced(kHead, "Length: 9", "Length: 1048577"), 413},
        {"length of 1 MiB", replaced(kHead, "Length: 9", "Length: 1048576"), 0},
        {"huge length", replaced(kHead, "Length: 9", "Length: 99999999999999999999999"), 400},
        {"blank before colon", replaced(kHead, "Content-Type:", "Content-Type :"), 400},
        {"folded line", replaced(kHead, "\r\nContent-Length", " more\r\n\tContent-Length"), 400},
        {"bare LF in a line", replaced(kHead, "Content-Type", "X: a\nContent-Type"), 400},
        {"bare CR in a value", replaced(kHead, "application/json", "application\rjson"), 400},
        {"NUL in a value", replaced(kHead, "application/json", std::string("app\0json", 8)), 400},
        {"no colon", replaced(kHead, "Content-Type:", "Content-Type"), 400},
        {"empty name", replaced(kHead, "Content-Type:", ":"), 400},
        {"absolute target", replaced(kHead, "/api/Echo?x=1", "http://127.0.0.1:40123/api/Echo"), 400},
        {"space in target", replaced(kHead, "/api/Echo?x=1", "/api/ Echo"), 400},
        {"HTTP/2", replaced(kHead, "HTTP/1.1", "HTTP/2.0"), 505},
        {"no version", replaced(kHead, " HTTP/1.1", ""), 400},
        {"lower-case version", replaced(kHead, "HTTP/1.1", "http/1.1"), 400},
        {"method not a token", replaced(kHead, "POST", "PO(ST"), 400},
        {"odd expectation", replaced(kHead, "\r\n\r\n", "\r\nExpect: 200-ok\r\n\r\n"), 400},
        // Values are kept as sent, after one optional space, so that a Host
        // with blanks around it does not match the bridge's own.
        {"host with two spaces", replaced(kHead, "Host: ", "Host:  "), 0, " 127.0.0.1:40123"},
        {"host with a blank after", replaced(kHead, "40123\r\n", "40123 \r\n"), 0, "127.0.0.1:40123 "},
        {"host with a tab after", replaced(kHead, "40123\r\n", "40123\t\r\n"), 0, "127.0.0.1:40123\t"},
        {"host without a space", replaced(kHead, "Host: ", "Host:"), 0},
    };
    for (const Case& c : cases) {
        const auto parsed = parseRequestHead(c.head);
        if (c.status == 0) {
            ASSERT_TRUE(std::holds_alternative<RequestHead>(parsed)) << c.what << ": " << std::get<HttpRefusal>(parsed).text;
            EXPECT_EQ(std::get<RequestHead>(parsed).request.headers[0].value, c.hostValue) << c.what;
        } else {
            ASSERT_TRUE(std::holds_alternative<HttpRefusal>(parsed)) << c.what;
            EXPECT_EQ(std::get<HttpRefusal>(parsed).status, c.status) << c.what;
            EXPECT_FALSE(std::get<HttpRefusal>(parsed).text.empty()) << c.what;
        }
    }
}

TEST(HttpWire, ConnectionOptionsAndLimits) {
    const auto head = [](const std::string& text) { return std::get<RequestHead>(parseRequestHead(text)); };
    EXPECT_FALSE(head(replaced(kHead, "\r\n\r\n", "\r\nConnection: Close\r\n\r\n")).keepAlive);
    EXPECT_FALSE(head(replaced(kHead, "HTTP/1.1", "HTTP/1.0")).keepAlive);
    EXPECT_TRUE(head(replaced(kHead, "\r\n\r\n", "\r\nExpect: 100-continue\r\n\r\n")).expectContinue);
    EXPECT_EQ(head("GET / HTTP/1.1\r\nHost: a\r\n\r\n").bodyBytes, 0u);

    std::string many = "GET / HTTP/1.1\r\n";
    for (std::size_t i = 0; i <= kMaxHeaderFields; ++i) many += "X-" + std::to_string(i) + ": a\r\n";
    EXPECT_EQ(std::get<HttpRefusal>(parseRequestHead(many + "\r\n")).status, 431);
    const std::string big = "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeadBytes, 'a') + "\r\n\r\n";
    EXPECT_EQ(std::get<HttpRefusal>(parseRequestHead(big)).status, 431);
}

TEST(HttpWire, TheHeadEndsWhereverThePiecesBreak) {
    const std::string bytes = kHead + "[\"hallo\"]";
    for (std::size_t piece = 1; piece <= 8; ++piece) {
        std::optional<std::size_t> end;
        std::size_t searched = 0;
        for (std::size_t have = piece; !end && searched < bytes.size(); have += piece) {
            have = std::min(have, bytes.size());
            end = findHeadEnd(std::string_view(bytes).substr(0, have), searched);
            searched = have;
        }
        EXPECT_EQ(end, kHead.size()) << "pieces of " << piece;
    }
    EXPECT_FALSE(findHeadEnd("GET / HTTP/1.1\r\n\r", 0));
}

TEST(HttpWire, AnswersCarryTheSecurityHeadersAndTheirLength) {
    const std::string bytes = serializeReply(Reply{404, "text/plain; charset=utf-8", "bulunamadı", {{"X-A", "b"}}}, true);
    EXPECT_TRUE(bytes.starts_with("HTTP/1.1 404 Not Found\r\n")) << bytes;
    for (const Header& header : securityHeaders()) {
        EXPECT_NE(bytes.find(header.name + ": " + header.value + "\r\n"), std::string::npos) << header.name;
    }
    EXPECT_NE(bytes.find("\r\nX-A: b\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nContent-Length: 11\r\nConnection: close\r\n\r\nbulunamadı"), std::string::npos) << bytes;
    EXPECT_EQ(serializeReply(Reply{200, "", "", {}}, false).find("Connection"), std::string::npos);
    EXPECT_EQ(refusalReply({408, "istek zamanında tamamlanmadı"}).body, R"({"error":"istek zamanında tamamlanmadı"})");
}

}  // namespace
}  // namespace tidora::bridge
