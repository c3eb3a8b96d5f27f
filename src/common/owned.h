#pragma once

// One owner for every kind of handle: Windows handles (os/win32/owned_handle.h),
// the history's SQLite connection and statements. A handle that crosses a
// function boundary as a raw value is borrowed, never owned; whoever closes
// it holds it in an Owned.
//
// Owned is move-only: a copy would close the same handle twice. Traits name
// the value that means "no handle" and the call that releases one.

#include <utility>

namespace tidora {

template <class Traits>
class Owned {
public:
    using Value = typename Traits::Value;

    Owned() noexcept = default;
    explicit Owned(Value value) noexcept : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Owned() { reset(); }

    [[nodiscard]] Value get() const noexcept { return value_; }
    [[nodiscard]] bool valid() const noexcept { return Traits::valid(value_); }
    explicit operator bool() const noexcept { return valid(); }

    // Gives up ownership; the caller closes the returned handle.
    [[nodiscard]] Value release() noexcept { return std::exchange(value_, Traits::invalid()); }

    void reset(Value value = Traits::invalid()) noexcept {
        const Value old = std::exchange(value_, value);
        if (Traits::valid(old)) Traits::close(old);
    }

    // For calls that return a handle through an out parameter; closes what
    // was held first.
    [[nodiscard]] Value* put() noexcept {
        reset();
        return &value_;
    }

private:
    Value value_ = Traits::invalid();
};

}  // namespace tidora
