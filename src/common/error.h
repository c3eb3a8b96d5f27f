#pragma once

#include <expected>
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

    explicit Error(std::string text, Kind kind = Kind::Other) : text_(std::move(text)), kind_(kind) {}
    const std::string& text() const { return text_; }
    Kind kind() const { return kind_; }
    bool isNotFound() const { return kind_ == Kind::NotFound; }
    bool isInUse() const { return kind_ == Kind::InUse; }
    bool isCrossDevice() const { return kind_ == Kind::CrossDevice; }
    bool operator==(const Error&) const = default;

private:
    std::string text_;
    Kind kind_;
};

template <class T>
using Result = std::expected<T, Error>;

// Status of an operation that yields nothing but may fail.
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected(Error(std::move(text)));
}

// The system's wrapping rule: "<fixed sentence>: <lower error text>".
inline std::unexpected<Error> failWrapped(std::string_view sentence, const Error& lower) {
    std::string text(sentence);
    text += ": ";
    text += lower.text();
    return std::unexpected(Error(std::move(text)));
}

}  // namespace tidora
