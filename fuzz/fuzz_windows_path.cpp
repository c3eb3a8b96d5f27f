// The path lexicon's own promises on any text. The input is a path; when it
// holds a zero byte, the text before it is also a root and the text after it
// a relative path below that root.
//
// - clean is idempotent and keeps the kind of path;
// - join keeps the kind of its first non-empty element and is clean;
// - root + "\" + rel, cleaned, is never within root when rel climbs out of
//   it and does not come back (checked against a plain element stack, not
//   against the lexicon itself).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/case_folding.h"
#include "common/windows_path.h"

namespace {

using namespace tidora;

[[noreturn]] void violated(const char* promise, std::string_view a, std::string_view b = {}) {
    std::fprintf(stderr, "lexicon promise broken: %s\n  [%.*s]\n  [%.*s]\n", promise, static_cast<int>(a.size()),
                 a.data(), static_cast<int>(b.size()), b.data());
    std::abort();
}

void checkClean(std::string_view path) {
    const std::string once = winpath::clean(path);
    if (winpath::clean(once) != once) violated("clean is idempotent", path, once);
    if (winpath::pathKind(once) != winpath::pathKind(path)) violated("clean keeps the kind", path, once);
}

void checkJoin(std::string_view first, std::string_view second) {
    const std::string joined = winpath::join({first, second});
    if (joined.empty()) return;
    if (winpath::clean(joined) != joined) violated("join is clean", joined);
    const std::string_view leading = first.empty() ? second : first;
    if (winpath::pathKind(joined) != winpath::pathKind(leading)) violated("join keeps the kind", leading, joined);
}

std::vector<std::string_view> elements(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || winpath::isSeparator(path[i])) {
            if (i > start) out.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

void checkContainment(std::string_view root, std::string_view rel) {
    if (winpath::pathKind(root) != winpath::PathKind::Rooted && !winpath::isAbsolute(root)) return;
    const std::string cleanRoot = winpath::clean(root);
    std::vector<std::string_view> rootNames;
    for (std::string_view name : elements(std::string_view(cleanRoot).substr(winpath::volumeNameLength(cleanRoot)))) {
        if (name != ".") rootNames.push_back(name);  // the "." a rooted "\.\??\x" keeps
    }

    // rel resolved on a stack that may climb above its start.
    std::vector<std::string_view> stack;
    for (std::string_view name : elements(rel)) {
        if (name == ".") continue;
        if (name == ".." && !stack.empty() && stack.back() != "..") {
            stack.pop_back();
        } else {
            stack.push_back(name);
        }
    }
    std::size_t climbed = 0;
    while (climbed < stack.size() && stack[climbed] == "..") ++climbed;
    // Climbing above the volume root stops there; that case is not judged here.
    if (climbed == 0 || climbed > rootNames.size()) return;
    // Back in when the names after the climb retrace the folders it left.
    bool back = stack.size() - climbed >= climbed;
    for (std::size_t i = 0; back && i < climbed; ++i) {
        back = equalFold(stack[climbed + i], rootNames[rootNames.size() - climbed + i]);
    }
    if (back) return;
    const std::string target = winpath::clean(std::string(root) + "\\" + std::string(rel));
    if (winpath::isWithinPath(target, root)) violated("a path that climbs out is not within its root", root, target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkClean(text);
    const std::size_t zero = text.find('\0');
    if (zero == std::string_view::npos) return 0;
    const std::string_view root = text.substr(0, zero);
    const std::string_view rel = text.substr(zero + 1);
    checkClean(root);
    checkClean(rel);
    checkJoin(root, rel);
    checkContainment(root, rel);
    return 0;
}
