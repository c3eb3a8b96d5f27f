// Any bytes as what arrives on the elevated worker's pipe: the frame reader
// and the three message decoders must answer with a message or an error,
// never crash, never read past the announced length, and whatever they
// accept must come out of its own encoding unchanged.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "elevation/elevated_messages.h"

namespace {

using namespace tidora;

// The input as the bytes a peer wrote, handed out in reads of varying size.
class ReplayedConnection final : public os::PipeConnection {
public:
    explicit ReplayedConnection(std::string_view bytes) : bytes_(bytes) {}
    Status setDeadline(os::SteadyTime) override { return {}; }
    Result<std::size_t> read(std::span<std::uint8_t> out) override {
        if (bytes_.empty()) return fail("kanal sonlandırıldı");
        const std::size_t count = std::min({out.size(), bytes_.size(), std::size_t{1} + bytes_.size() % 4099});
        std::copy_n(bytes_.begin(), count, out.begin());
        bytes_.remove_prefix(count);
        return count;
    }
    Result<std::size_t> write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
    Result<std::uint32_t> peerProcessId() const override { return 1u; }
    Status close() override { return {}; }

private:
    std::string_view bytes_;
};

template <class Message>
void checkRoundTrip(const Result<Message>& decoded) {
    if (!decoded) {
        if (decoded.error().text().empty()) std::abort();  // every refusal says why
        return;
    }
    const std::string text = dumpCompact(toJson(*decoded));
    const auto again = decodeElevatedMessage<Message>(text);
    if (!again || !(*again == *decoded)) std::abort();
}

template <class Message>
void checkMessage(std::string_view text) {
    checkRoundTrip(decodeElevatedMessage<Message>(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The whole input as one frame's text, for each message.
    checkMessage<ElevatedPipeHello>(bytes);
    checkMessage<ElevatedPipeRequest>(bytes);
    checkMessage<ElevatedPipeResult>(bytes);
    // The input as the stream: a header and as much of the text as there is.
    ReplayedConnection connection(bytes);
    const auto frame = readElevatedFrame(connection);
    if (frame) {
        if (frame->empty() || frame->size() > kMaxElevatedFrameBytes || frame->size() + 4 > size) std::abort();
        checkMessage<ElevatedPipeResult>(*frame);
    }
    return 0;
}
