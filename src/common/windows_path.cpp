#include "common/windows_path.h"

#include <algorithm>

#include "common/case_folding.h"

namespace tidora::winpath {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool hasPrefixFold(std::string_view path, std::string_view prefix) {
    if (path.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = path[i];
        const char b = prefix[i];
        if (isSeparator(b)) {
            if (!isSeparator(a)) return false;
        } else if (a != b && !(isAsciiLetter(a) && (a ^ 0x20) == b)) {
            // Letters only: "| 0x20" alone would also match 0x0E to "." and 0x1F to "?".
            return false;
        }
    }
    // A prefix must end at a separator or at the end of the path.
    return path.size() == prefix.size() || isSeparator(path[prefix.size()]);
}

// "\\host\share": the volume ends before the separator after the share name.
std::size_t uncLength(std::string_view path, std::size_t prefixLength) {
    int separators = 0;
    for (std::size_t i = prefixLength; i < path.size(); ++i) {
        if (isSeparator(path[i]) && ++separators == 2) return i;
    }
    return path.size();
}

// A share volume names both a host and a share ("\\host\share"); "\\host",
// "\\host\" and "\\\share" name no share and are no share root.
bool isShareRoot(std::string_view volume) {
    if (volume.size() < 2 || !isSeparator(volume[0]) || !isSeparator(volume[1])) return false;
    const std::string_view rest = volume.substr(2);
    const auto split = std::find_if(rest.begin(), rest.end(), isSeparator);
    return split != rest.begin() && split != rest.end() && split + 1 != rest.end();
}

// Whether the first element of path is name.
bool startsWithElement(std::string_view path, std::string_view name) {
    return path.starts_with(name) && (path.size() == name.size() || isSeparator(path[name.size()]));
}

std::string fromSlash(std::string text) {
    std::replace(text.begin(), text.end(), '/', kSeparator);
    return text;
}

}  // namespace

bool isDevicePath(std::string_view path) {
    return hasPrefixFold(path, R"(\\.)") || hasPrefixFold(path, R"(\\?)") || hasPrefixFold(path, R"(\??)");
}

PathKind pathKind(std::string_view path) {
    const std::size_t volume = volumeNameLength(path);
    if (volume == 0) return !path.empty() && isSeparator(path[0]) ? PathKind::Rooted : PathKind::Relative;
    if (path[1] == ':') return PathKind::Drive;
    return isDevicePath(path) ? PathKind::Device : PathKind::Share;
}

bool leadsToDevicePath(std::string_view path) {
    if (isDevicePath(path)) return true;
    if (pathKind(path) != PathKind::Rooted) return false;
    // clean keeps the kind by spelling such a path "\.\??\..."; look behind that.
    const std::string cleaned = clean(path);
    return cleaned.starts_with("\\.\\") && isDevicePath(std::string_view(cleaned).substr(2));
}

std::size_t volumeNameLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) return 2;
    if (path.empty() || !isSeparator(path[0])) return 0;
    if (isDevicePath(path)) {
        // Device path: the volume is the prefix and the first element after it,
        // or for "\\?\UNC\host\share" (any of the three prefixes) host and share too.
        if (path.size() == 3) return 3;
        if (hasPrefixFold(path.substr(4), "UNC")) return uncLength(path, 8);
        const auto next = std::find_if(path.begin() + 4, path.end(), isSeparator);
        return static_cast<std::size_t>(next - path.begin());
    }
    if (path.size() >= 2 && isSeparator(path[1])) return uncLength(path, 2);
    return 0;
}

std::string_view volumeName(std::string_view path) { return path.substr(0, volumeNameLength(path)); }

bool isAbsolute(std::string_view path) {
    const std::size_t volume = volumeNameLength(path);
    if (volume == 0) return false;
    if (isSeparator(path[0]) && isSeparator(path[1])) return true;
    return volume < path.size() && isSeparator(path[volume]);
}

std::string clean(std::string_view original) {
    const std::size_t volumeLength = volumeNameLength(original);
    const std::string_view path = original.substr(volumeLength);
    if (path.empty()) {
        if (volumeLength == 0) return ".";
        if (original[1] == ':') return std::string(original) + ".";
        // A bare share root is spelled like its rooted form, as C:\ is, so
        // that \\host\share and \\host\share\ are the same path. A device
        // volume, or a share volume that names no share, stays as it is.
        const bool shareRoot = !isDevicePath(original) && isShareRoot(original);
        return fromSlash(std::string(original)) + (shareRoot ? "\\" : "");
    }
    const bool rooted = isSeparator(path[0]);
    const std::size_t n = path.size();
    std::string out;
    out.reserve(n);
    std::size_t r = 0;
    std::size_t dotdot = 0;  // out[:dotdot] may not be backtracked over
    if (rooted) {
        out += kSeparator;
        r = dotdot = 1;
    }
    while (r < n) {
        if (isSeparator(path[r])) {
            ++r;
        } else if (path[r] == '.' && (r + 1 == n || isSeparator(path[r + 1]))) {
            ++r;
        } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || isSeparator(path[r + 2]))) {
            r += 2;
            if (out.size() > dotdot) {
                out.pop_back();
                while (out.size() > dotdot && !isSeparator(out.back())) out.pop_back();
                if (out.size() > dotdot && isSeparator(out.back())) out.pop_back();
            } else if (!rooted) {
                if (!out.empty()) out += kSeparator;
                out += "..";
                dotdot = out.size();
            }
        } else {
            if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += kSeparator;
            for (; r < n && !isSeparator(path[r]); ++r) out += path[r];
        }
    }
    // "a:b" must not turn into a drive-relative path when its volume was empty.
    if (volumeLength == 0 && !rooted) {
        const auto firstEnd = std::find_if(out.begin(), out.end(), isSeparator);
        if (std::find(out.begin(), firstEnd, ':') != firstEnd) {
            std::string prefixed = ".\\";
            prefixed += out;
            out = std::move(prefixed);
        }
    }
    // "\a\..\??\b" must not turn into the device path "\??\b": Windows
    // reads the rooted path on the current drive, so it keeps a "." element.
    if (volumeLength == 0 && rooted && isDevicePath(out)) out.insert(0, "\\.");
    if (out.empty()) out.push_back('.');
    return fromSlash(std::string(original.substr(0, volumeLength)) + out);
}

std::string join(std::initializer_list<std::string_view> elements) {
    std::string joined;
    for (std::string_view element : elements) {
        if (joined.empty()) {
            joined = element;
            continue;
        }
        if (isSeparator(joined.back())) {
            // Two separators in a row would start a UNC path.
            while (!element.empty() && isSeparator(element.front())) element.remove_prefix(1);
            // Nor may the seam start a device path. "\" + "??\a" keeps a "."
            // element; after a bare "\\" a host "." or "?" cannot be spelled
            // ("\\.\", "\\?\" are device prefixes), so it follows an empty host.
            const bool onlySeparators = std::all_of(joined.begin(), joined.end(), isSeparator);
            if (onlySeparators && joined.size() == 1 && startsWithElement(element, "??")) {
                joined += ".\\";
            } else if (onlySeparators && joined.size() == 2 &&
                       (startsWithElement(element, ".") || startsWithElement(element, "?"))) {
                joined += kSeparator;
            }
        } else if (joined.back() != ':' && !element.empty()) {
            joined += kSeparator;
        }
        joined += element;
    }
    return joined.empty() ? std::string() : clean(joined);
}

std::optional<std::string> relative(std::string_view basePath, std::string_view targetPath) {
    const std::string baseVolume(volumeName(basePath));
    const std::string targetVolume(volumeName(targetPath));
    std::string baseClean = clean(basePath);
    std::string targetClean = clean(targetPath);
    if (equalFold(baseClean, targetClean)) return std::string(".");
    std::string_view b = std::string_view(baseClean).substr(baseVolume.size());
    std::string_view t = std::string_view(targetClean).substr(targetVolume.size());
    if (b == ".") {
        b = {};
    } else if (b.empty() && volumeNameLength(baseVolume) > 2) {
        b = "\\";  // a UNC root is rooted
    }
    const bool baseRooted = !b.empty() && b[0] == kSeparator;
    const bool targetRooted = !t.empty() && t[0] == kSeparator;
    if (baseRooted != targetRooted || !equalFold(baseVolume, targetVolume)) return std::nullopt;

    std::size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
    while (true) {
        while (bi < b.size() && b[bi] != kSeparator) ++bi;
        while (ti < t.size() && t[ti] != kSeparator) ++ti;
        if (!equalFold(t.substr(t0, ti - t0), b.substr(b0, bi - b0))) break;
        if (bi < b.size()) ++bi;
        if (ti < t.size()) ++ti;
        b0 = bi;
        t0 = ti;
        if (b0 >= b.size() && t0 >= t.size()) break;
    }
    if (b.substr(b0, bi - b0) == "..") return std::nullopt;
    if (b0 != b.size()) {
        const auto separators = std::count(b.begin() + static_cast<std::ptrdiff_t>(b0), b.end(), kSeparator);
        std::string out = "..";
        for (std::ptrdiff_t i = 0; i < separators; ++i) out += "\\..";
        if (t0 != t.size()) {
            out += kSeparator;
            out += t.substr(t0);
        }
        return out;
    }
    return std::string(t.substr(t0));
}

std::string base(std::string_view path) {
    if (path.empty()) return ".";
    while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    path.remove_prefix(volumeNameLength(path));
    const auto last = std::find_if(path.rbegin(), path.rend(), isSeparator);
    if (last != path.rend()) path = path.substr(static_cast<std::size_t>(path.rend() - last));
    return path.empty() ? std::string(1, kSeparator) : std::string(path);
}

std::string dir(std::string_view path) {
    const std::string_view volume = volumeName(path);
    std::size_t i = path.size();
    while (i > volume.size() && !isSeparator(path[i - 1])) --i;
    const std::string directory = clean(path.substr(volume.size(), i - volume.size()));
    if (directory == "." && volume.size() > 2) return fromSlash(std::string(volume));
    return fromSlash(std::string(volume) + directory);
}

std::string_view extension(std::string_view path) {
    for (std::size_t i = path.size(); i > 0 && !isSeparator(path[i - 1]); --i) {
        if (path[i - 1] == '.') return path.substr(i - 1);
    }
    return {};
}

bool samePath(std::string_view a, std::string_view b) { return equalFold(clean(a), clean(b)); }

bool isWithinPath(std::string_view path, std::string_view root) {
    const std::optional<std::string> rel = relative(root, path);
    if (!rel) return false;
    if (*rel == ".") return true;
    if (*rel == ".." || rel->starts_with("..\\")) return false;
    return !isAbsolute(*rel);
}

}  // namespace tidora::winpath
