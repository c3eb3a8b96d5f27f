#include "records/ids.h"

#include <array>
#include <cstdint>

#include "common/text.h"

namespace tidora {

std::string newId(const os::Random& random, const os::Clock& clock, std::string_view prefix) {
    std::array<std::uint8_t, 16> bytes{};
    std::string id(prefix);
    id += '-';
    if (random.randomBytes(bytes)) return id + hexLower(bytes);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count();
    return id + std::to_string(nanos);
}

}  // namespace tidora
