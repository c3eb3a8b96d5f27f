/*
 * Turns a fixed preference table into the path of one existing browser, reading the environment,
 * registry and file system through the passed-in roles. Each candidate is tried completely,
 * registry first and then folders, before the next one, so Edge in an install folder wins over a
 * registered Chrome. Both routes accept a path only after a stat shows something there that is not
 * a directory.
 */
#include "window/browser_search.h"

#include <array>
#include <utility>

namespace tidora::window {
namespace {

bool isFile(const os::FileSystem& fs, const std::string& path) {
    const auto info = fs.stat(path);
    return info && !info->isDirectory();
}

std::string unquoted(std::string text) {
    // The size check keeps a lone quote, which is both front and back, from making size() - 2 wrap
    // around.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// The default value of a program's App Paths key: its full path.
std::optional<std::string> appPath(const os::Registry& registry, const os::FileSystem& fs, os::RegistryRoot root,
                                   std::string_view executable) {
    const std::string key = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)" + std::string(executable);
    for (const os::RegistryTextValue& value : os::registryTextValues(registry, root, key)) {
        // The default value is the one with an empty name. A stale entry whose file is gone falls
        // through to the next place.
        if (!value.name.empty()) continue;
        std::string path = unquoted(value.text);
        if (isFile(fs, path)) return path;
    }
    return std::nullopt;
}

struct Candidate {
    std::string_view executable;
    std::array<std::pair<std::string_view, std::string_view>, 3> folders;  // variable, rest
};

// Order is preference. Chromium is looked up as chromium.exe in the registry, but its file in the
// folders is chrome.exe.
constexpr Candidate kCandidates[] = {
    {"msedge.exe",
     {{{"ProgramFiles(x86)", R"(\Microsoft\Edge\Application\msedge.exe)"},
       {"ProgramFiles", R"(\Microsoft\Edge\Application\msedge.exe)"},
       {"LOCALAPPDATA", R"(\Microsoft\Edge\Application\msedge.exe)"}}}},
    {"chrome.exe",
     {{{"ProgramFiles", R"(\Google\Chrome\Application\chrome.exe)"},
       {"ProgramFiles(x86)", R"(\Google\Chrome\Application\chrome.exe)"},
       {"LOCALAPPDATA", R"(\Google\Chrome\Application\chrome.exe)"}}}},
    {"chromium.exe",
     {{{"LOCALAPPDATA", R"(\Chromium\Application\chrome.exe)"},
       {"ProgramFiles", R"(\Chromium\Application\chrome.exe)"},
       {"ProgramFiles(x86)", R"(\Chromium\Application\chrome.exe)"}}}},
};

}  // namespace

std::optional<std::string> findChromiumBrowser(const os::Environment& environment, const os::Registry& registry,
                                               const os::FileSystem& fs) {
    // Returned without a file check, since "print" is no path; an empty value counts as unset.
    if (auto chosen = environment.environmentVariable("TIDORA_BROWSER"); chosen && !chosen->empty()) return chosen;
    for (const Candidate& candidate : kCandidates) {
        for (const auto root : {os::RegistryRoot::CurrentUser, os::RegistryRoot::LocalMachine}) {
            if (auto path = appPath(registry, fs, root, candidate.executable)) return path;
        }
        for (const auto& [variable, rest] : candidate.folders) {
            const auto base = environment.environmentVariable(variable);
            // The rest begins with a backslash, so C:\Program Files joins directly; an unset
            // variable skips the folder.
            if (base && isFile(fs, *base + std::string(rest))) return *base + std::string(rest);
        }
    }
    return std::nullopt;
}

}  // namespace tidora::window
