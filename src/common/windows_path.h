#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The lexical rules of Windows paths, as pure functions on UTF-8 text. Both
// separators are accepted on input; results use backslashes. Nothing here
// touches the file system: links, 8.3 names and mapped drives are not resolved.
namespace tidora::winpath {

inline constexpr char kSeparator = '\\';

constexpr bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the leading volume: "C:", "\\host\share", "\\?\C:", "\\.\UNC\host\share".
std::size_t volumeNameLength(std::string_view path);
std::string_view volumeName(std::string_view path);

// Absolute: a volume followed by a separator, or any UNC or device path.
bool isAbsolute(std::string_view path);

// What a path is, read from its volume. clean and join never change it.
enum class PathKind {
    Relative,  // "a\b", "..", ""
    Rooted,    // "\a": on the current drive
    Drive,     // "C:\a", "C:a"
    Share,     // "\\host\share\a", and the incomplete "\\host"
    Device,    // "\\?\C:\a", "\\.\pipe\x", "\??\C:\a": Windows's device namespace
};
PathKind pathKind(std::string_view path);

// Starts with "\\.", "\\?" or "\??" as a whole element (either separator).
bool isDevicePath(std::string_view path);

// A device path, or a rooted path that names one once "." and ".." are
// resolved ("\x\..\??\C:\Windows"). Windows reads the second kind on the
// current drive, but any step that resolves it carelessly hands it to the
// device namespace; a folder taken from outside is refused on either.
bool leadsToDevicePath(std::string_view path);

// Separators become backslashes, repeated separators collapse, "." and ".."
// are resolved and no trailing separator remains except after a root
// ("C:\", "\\host\share\"). An empty path cleans to ".". The result keeps
// the path's kind, so a rooted path that would start with "\??\" keeps a "."
// element ("\.\??\b"), and a relative one whose first element holds a
// colon gets ".\" in front; clean(clean(p)) == clean(p).
std::string clean(std::string_view path);

// Joins the non-empty elements with one separator and cleans the result; an
// element after "C:" stays relative to that drive. The result has the kind of
// the first non-empty element, except that "C:" + "\a" is "C:\a". All empty: "".
std::string join(std::initializer_list<std::string_view> elements);

// The path of target relative to base, compared ignoring letter case, or
// nullopt when there is none (other volume, absolute against relative).
std::optional<std::string> relative(std::string_view base, std::string_view target);

// Last element, ignoring trailing separators; "." for empty, "\" for a root.
std::string base(std::string_view path);

// Everything but the last element, cleaned.
std::string dir(std::string_view path);

// Extension of the last element including its dot, or "".
std::string_view extension(std::string_view path);

// Whether two paths name the same path once cleaned, ignoring letter case
// (Unicode simple case folding).
bool samePath(std::string_view a, std::string_view b);

// Whether path is root itself or lies below it, lexically.
bool isWithinPath(std::string_view path, std::string_view root);

}  // namespace tidora::winpath
