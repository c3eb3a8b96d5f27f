#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace tidora {

// SHA-256 over data that arrives in pieces. BCrypt in the Windows build,
// OpenSSL's libcrypto in the native one.
class Sha256Stream {
public:
    static Result<Sha256Stream> create();
    Sha256Stream(Sha256Stream&&) noexcept;
    Sha256Stream& operator=(Sha256Stream&&) noexcept;
    ~Sha256Stream();

    Status update(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; ends the stream.
    Result<std::string> finishHex();

private:
    struct State;
    explicit Sha256Stream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
Result<std::string> sha256Hex(std::string_view bytes);

}  // namespace tidora
