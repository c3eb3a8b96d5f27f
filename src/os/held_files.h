#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

// A file held open by one holder at a time, in whichever process: a claim
// that other processes see and that no ending of its holder leaves behind.
// Its rules:
//   1. While a hold lasts, every other hold of the same file fails with an
//      InUse error, in this process and in any other.
//   2. A hold ends when its object goes or its process ends, however it
//      ends (the system closes the handle); the file goes with it.
//   3. A file found there unheld (what a machine stopped in the middle
//      leaves) is simply held again: it never blocks anyone.
//   4. A link or a folder at the path is refused, never followed.
namespace tidora::os {

class HeldFile {
public:
    virtual ~HeldFile() = default;
};

class FileHolds {
public:
    virtual ~FileHolds() = default;
    // Holds the file at path (creating it) and writes note into it for
    // those its hold refuses.
    virtual Result<std::unique_ptr<HeldFile>> holdFile(std::string_view path, std::string_view note) const = 0;
    // The note its holder wrote; fails when there is none to read.
    virtual Result<std::string> heldFileNote(std::string_view path) const = 0;
};

}  // namespace tidora::os
