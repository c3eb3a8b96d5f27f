#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tidora {

// A failure as the user will read it: one Turkish sentence, possibly ending in
// the text of the lower error that caused it.
class Error {
public:
    // Only what callers decide on gets a kind of its own.
    // InUse: a sharing or lock violation, or access denied (Windows errors 32,
    // 33 and 5): the file is held or guarded by someone else.
    // CrossDevice: a rename between two volumes, which must copy instead.
    enum class Kind { Other, NotFound, InUse, CrossDevice };

    // Where an operating-system failure came from, for logs and tests: the
    // system's numeric error code, the call that failed (empty when this
    // program refused before calling anything) and the path it was given
    // (empty when none). text() never shows it.
    struct Origin {
        std::uint32_t systemCode = 0;
        std::string function;
        std::string path;
        bool operator==(const Origin&) const = default;
    };

    explicit Error(std::string text, Kind kind = Kind::Other) : text_(std::move(text)), kind_(kind) {}
    Error(std::string text, Kind kind, Origin origin)
        : text_(std::move(text)), kind_(kind), origin_(std::move(origin)) {}
    const std::string& text() const { return text_; }
    Kind kind() const { return kind_; }
    bool isNotFound() const { return kind_ == Kind::NotFound; }
    bool isInUse() const { return kind_ == Kind::InUse; }
    bool isCrossDevice() const { return kind_ == Kind::CrossDevice; }
    const std::optional<Origin>& origin() const { return origin_; }
    bool operator==(const Error&) const = default;

private:
    std::string text_;
    Kind kind_;
    std::optional<Origin> origin_;
};

// std::expected that cannot be dropped: a call whose Result is ignored does
// not compile (the project builds with -Werror=unused-result). A drop that is
// meant says so with a (void) cast and a comment. The standard library
// here does not mark std::expected itself, and an attribute on an alias is
// ignored, hence the class.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using Base = std::expected<T, Error>;
    using Base::Base;
    using Base::operator=;
    Result() = default;
    // From a lower call's failure: `return lower.error();` passes it up.
    Result(Error error) : Base(std::unexpect, std::move(error)) {}
    // From a plain std::expected, which inherited constructors do not cover.
    Result(const Base& other) : Base(other) {}
    Result(Base&& other) : Base(std::move(other)) {}
};

// Status of an operation that yields nothing but may fail.
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error(std::move(text)));
}

// The system's wrapping rule: "<fixed sentence>: <lower error text>". The
// lower error's origin stays with the wrapped one.
inline std::unexpected<Error> failWrapped(std::string_view sentence, const Error& lower) {
    std::string text(sentence);
    text += ": ";
    text += lower.text();
    if (lower.origin()) return std::unexpected(Error(std::move(text), Error::Kind::Other, *lower.origin()));
    return std::unexpected(Error(std::move(text)));
}

}  // namespace tidora
