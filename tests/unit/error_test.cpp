/*
 * Checks what an Error keeps when it is wrapped, what counts when two are compared, and that a
 * plain std::expected, holding a value or an error, converts to Result or Status.
 */
#include "common/error.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(Error, WrappingKeepsTheLowerOriginButNotItsKind) {
    const Error lower("Erişim engellendi.", Error::Kind::InUse, Error::Origin{5, "CreateFileW", R"(C:\x.txt)"});
    const Error wrapped = failWrapped("dosya okunamadı", lower).error();
    EXPECT_EQ(wrapped.text(), "dosya okunamadı: Erişim engellendi.");
    EXPECT_EQ(wrapped.kind(), Error::Kind::Other);
    EXPECT_EQ(wrapped.origin(), lower.origin());

    // An error built from text alone has no origin, so wrapping must leave it empty and add only
    // the prefix and ": ".
    const Error plain = failWrapped("dosya okunamadı", Error("eksik")).error();
    EXPECT_EQ(plain.text(), "dosya okunamadı: eksik");
    EXPECT_FALSE(plain.origin());
}

TEST(Error, OriginTakesPartInEquality) {
    const Error a("metin", Error::Kind::NotFound, Error::Origin{2, "DeleteFileW", R"(C:\a)"});
    EXPECT_EQ(a, Error("metin", Error::Kind::NotFound, Error::Origin{2, "DeleteFileW", R"(C:\a)"}));
    // Only the code differs, 3 against 2, so equality has to look inside the origin.
    EXPECT_NE(a, Error("metin", Error::Kind::NotFound, Error::Origin{3, "DeleteFileW", R"(C:\a)"}));
    EXPECT_NE(a, Error("metin", Error::Kind::NotFound));
}

TEST(Result, ConvertsFromAPlainExpected) {
    const std::expected<int, Error> value = 7;
    const Result<int> fromValue = value;
    EXPECT_EQ(fromValue.value(), 7);
    const std::expected<void, Error> failed = std::unexpected(Error("olmadı"));
    const Status fromFailure = failed;
    // Stops the test on a success, since the next line reads error().
    ASSERT_FALSE(fromFailure);
    EXPECT_EQ(fromFailure.error().text(), "olmadı");
}

}  // namespace
}  // namespace tidora
