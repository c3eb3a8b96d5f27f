#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

// Every call that leaves the process goes through Os. The core sees UTF-8
// Windows paths; win32/ implements it with the Windows API, fake/ for tests.
namespace tidora::os {

inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

using TimePoint = std::chrono::system_clock::time_point;

struct FileInfo {
    std::uint32_t attributes = 0;
    std::int64_t size = 0;
    TimePoint modified{};
    std::uint32_t reparseTag = 0;  // 0 when not a reparse point or not known

    bool isDirectory() const { return (attributes & kAttributeDirectory) != 0; }
    bool hasReparseAttribute() const { return (attributes & kAttributeReparsePoint) != 0; }
    // A symbolic link or a junction, as seen without following it.
    bool isLink() const {
        return hasReparseAttribute() &&
               (reparseTag == kReparseTagSymlink || reparseTag == kReparseTagMountPoint);
    }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Follows links to their target.
    virtual Result<FileInfo> stat(std::string_view path) const = 0;
    // Describes the entry itself, links included.
    virtual Result<FileInfo> lstat(std::string_view path) const = 0;
    // The attributes of the entry itself, as GetFileAttributesW reports them.
    virtual Result<std::uint32_t> fileAttributes(std::string_view path) const = 0;
};

enum class KnownFolder { Profile, LocalAppData, LocalAppDataLow, RoamingAppData, ProgramData };

class SystemFolders {
public:
    virtual ~SystemFolders() = default;
    // Asked of the shell for the current user, without creating or verifying.
    virtual Result<std::string> knownFolderPath(KnownFolder folder) const = 0;
    virtual Result<std::string> windowsDirectory() const = 0;
    virtual Result<std::string> systemDirectory() const = 0;
};

class Random {
public:
    virtual ~Random() = default;
    // Cryptographically strong bytes.
    virtual Status randomBytes(std::span<std::uint8_t> out) const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Offset of local time from UTC at that instant, in seconds.
    virtual int utcOffsetSeconds(TimePoint at) const = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    // Names compare ignoring case, as on Windows.
    virtual std::optional<std::string> environmentVariable(std::string_view name) const = 0;
};

class Os : public FileSystem, public SystemFolders, public Random, public Clock, public Environment {};

// RFC 3339 text of an instant in the clock's local zone.
std::string localTimestamp(const Clock& clock, TimePoint at);

}  // namespace tidora::os
