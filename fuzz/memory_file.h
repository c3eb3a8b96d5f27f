/*
 * Serves reads from a buffer instead of a disk file; the bytes are viewed, not copied, so they
 * must outlive the object.
 */
#pragma once

#include <algorithm>
#include <string_view>

#include "os/os.h"

namespace tidora::fuzz {

// An installer file held in memory, for the package reader.
class MemoryFile final : public os::ReadableFile {
public:
    explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Status readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Subtracts because offset plus length could wrap around; the first test keeps the
        // difference from going below zero.
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return fail("kısa okuma");
        std::copy_n(bytes_.data() + offset, out.size(), reinterpret_cast<char*>(out.data()));
        return {};
    }

private:
    std::string_view bytes_;
};

}  // namespace tidora::fuzz
