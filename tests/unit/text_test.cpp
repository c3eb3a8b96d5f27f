#include <gtest/gtest.h>

#include <array>

#include "common/case_folding.h"
#include "common/text.h"
#include "common/time_format.h"
#include "common/utf.h"

namespace tidora {
namespace {

TEST(TimeFormat, RFC3339WithWholeSecondsAndOffset) {
    EXPECT_EQ(formatRFC3339(0, 0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatRFC3339(1741933613, 3 * 3600), "2025-03-14T09:26:53+03:00");
    EXPECT_EQ(formatRFC3339(1741933613, -(5 * 3600 + 30 * 60)), "2025-03-14T00:56:53-05:30");
    EXPECT_EQ(formatRFC3339(-1, 0), "1969-12-31T23:59:59Z");
    EXPECT_EQ(formatRFC3339(951782400, 0), "2000-02-29T00:00:00Z");
    EXPECT_EQ(formatLogTimestamp(1741933613, 0), "2025/03/14 06:26:53");
    EXPECT_EQ(formatFileStamp(1741933613, 3 * 3600), "20250314-092653");
    EXPECT_EQ(formatFileStamp(951782399, -3600), "20000228-225959");
}

TEST(Text, HexIsLowerCaseHighNibbleFirst) {
    const std::array<std::uint8_t, 4> bytes{0x00, 0x0F, 0xA0, 0xFF};
    EXPECT_EQ(hexLower(bytes), "000fa0ff");
}

TEST(Text, QuotedEscapesWhatCouldBreakOut) {
    EXPECT_EQ(quoted("plain"), "\"plain\"");
    EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted("line\nnext\t\x01"), "\"line\\nnext\\t\\x01\"");
    EXPECT_EQ(quoted("çöp"), "\"çöp\"");
    EXPECT_EQ(quoted("bad\xff"), "\"bad\\xff\"");
}

TEST(Text, TrimSpace) {
    EXPECT_EQ(trimSpace("  C:\\x \t\r\n"), "C:\\x");
    EXPECT_EQ(trimSpace(" \t "), "");
}

TEST(Utf, RoundTripsAndRejectsInvalidInput) {
    const std::string text = "C:\\Çöp\\😀";
    const auto wide = utf::toUtf16(text);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), 9u);  // the emoji takes a surrogate pair
    EXPECT_EQ(utf::fromUtf16(*wide), text);
    EXPECT_FALSE(utf::toUtf16("\xc3"));          // truncated sequence
    EXPECT_FALSE(utf::toUtf16("\xc0\xaf"));      // overlong slash
    EXPECT_FALSE(utf::toUtf16("\xed\xa0\x80"));  // encoded surrogate
    EXPECT_EQ(utf::fromUtf16(u"a\xD800"), "a\xEF\xBF\xBD");
}

TEST(CaseFolding, SimpleFoldingBeyondAscii) {
    EXPECT_TRUE(equalFold("ÇÖPĞÜŞ", "çöpğüş"));
    EXPECT_TRUE(equalFold("ΑΒΓ", "αβγ"));
    EXPECT_TRUE(equalFold("ПАПКА", "папка"));
    EXPECT_FALSE(equalFold("a", "ab"));
    EXPECT_FALSE(equalFold("\xff", "\xfe"));
    EXPECT_TRUE(equalFold("\xff", "\xff"));
    EXPECT_EQ(simpleCaseFold(U'K'), U'k');
    EXPECT_EQ(simpleCaseFold(U'\u212A'), U'k');  // Kelvin sign
}

}  // namespace
}  // namespace tidora
