#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/fake/fake_os.h"
#include "records/records_json.h"

namespace tidora::testing {

// A fake machine with the standard profile, and helpers that plant files on
// it by their Windows paths.
class FakeMachine {
public:
    FakeMachine() { os.createStandardProfile(); }

    std::filesystem::path host(std::string_view path) const { return *os.hostPath(path); }

    void folder(std::string_view path) const { std::filesystem::create_directories(host(path)); }

    // A file of the given size whose last modification lies age before the
    // fake clock's now.
    void file(std::string_view path, std::size_t size, std::chrono::seconds age = std::chrono::hours(24 * 30)) const {
        const auto target = host(path);
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << std::string(size, 'x');
        const auto when = std::chrono::duration_cast<std::chrono::nanoseconds>(
            (os.now() - age).time_since_epoch());
        const timespec times[2] = {{when.count() / 1'000'000'000, when.count() % 1'000'000'000},
                                   {when.count() / 1'000'000'000, when.count() % 1'000'000'000}};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }

    // A file holding exactly content.
    void write(std::string_view path, std::string_view content) const {
        const auto target = host(path);
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary | std::ios::trunc) << content;
    }

    void link(std::string_view path, std::string_view target) const {
        std::filesystem::create_directories(host(path).parent_path());
        std::filesystem::create_directory_symlink(host(target), host(path));
    }

    // An executable shell script standing in for a Windows program.
    void script(std::string_view path, std::string_view body) const {
        const auto target = host(path);
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    }

    bool exists(std::string_view path) const { return std::filesystem::exists(host(path)); }

    void putOnPath(std::string_view directory, std::string_view executable) {
        file(std::string(directory) + "\\" + std::string(executable), 10);
        os.setEnvironmentVariable("PATH", std::string(directory));
    }

    os::FakeOs os;
};

// The variables Windows gives a user's process, for the given profile folder.
inline void setUserEnvironment(os::FakeOs& os, const std::string& profile) {
    const std::pair<const char*, std::string> variables[] = {
        {"ProgramFiles", R"(C:\Program Files)"},
        {"ProgramFiles(x86)", R"(C:\Program Files (x86))"},
        {"ProgramData", R"(C:\ProgramData)"},
        {"USERPROFILE", profile},
        {"APPDATA", profile + R"(\AppData\Roaming)"},
        {"LOCALAPPDATA", profile + R"(\AppData\Local)"},
        {"TEMP", profile + R"(\AppData\Local\Temp)"},
        {"TMP", profile + R"(\AppData\Local\Temp)"},
        {"SystemDrive", "C:"},
        {"WINDIR", R"(C:\Windows)"},
        {"SystemRoot", R"(C:\Windows)"},
    };
    for (const auto& [name, value] : variables) os.setEnvironmentVariable(name, value);
}

// Another process, in effect: swaps a folder for a link to an outside folder
// and back, over and over, until it goes out of scope.
class LinkSwapper {
public:
    LinkSwapper(std::filesystem::path folder, std::filesystem::path outside)
        : folder_(std::move(folder)), outside_(std::move(outside)), thread_([this] { run(); }) {}
    ~LinkSwapper() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        const auto moved = folder_.parent_path() / "moved-away";
        while (!stop_) {
            std::error_code ignored;
            std::filesystem::rename(folder_, moved, ignored);
            std::filesystem::create_directory_symlink(outside_, folder_, ignored);
            std::this_thread::yield();
            std::filesystem::remove(folder_, ignored);  // the link only
            std::filesystem::rename(moved, folder_, ignored);
        }
    }

    std::filesystem::path folder_;
    std::filesystem::path outside_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline constexpr const char* kLocal = R"(C:\Users\Test\AppData\Local)";
inline constexpr const char* kRoaming = R"(C:\Users\Test\AppData\Roaming)";

inline std::string local(std::string_view rest) { return std::string(kLocal) + "\\" + std::string(rest); }

}  // namespace tidora::testing
