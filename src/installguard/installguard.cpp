#include "installguard/installguard.h"

#include "common/case_folding.h"
#include "common/text.h"
#include "common/windows_path.h"

namespace tidora::installguard {
namespace {

std::string absoluteOrSame(const os::FileSystem& fs, std::string_view path) {
    auto absolute = fs.absolutePath(path);
    return absolute ? *absolute : std::string(path);
}

std::string deviceRefusal(std::string_view path) {
    return R"(aygıt yoluna (\\?\, \\.\, \??\) kurulum yapılamaz: )" + std::string(path);
}

std::string variable(const os::Environment& environment, std::string_view name) {
    return environment.environmentVariable(name).value_or("");
}

}  // namespace

bool samePath(const os::FileSystem& fs, std::string_view a, std::string_view b) {
    if (trimSpace(b).empty()) return false;
    return equalFold(winpath::clean(absoluteOrSame(fs, a)), winpath::clean(absoluteOrSame(fs, b)));
}

bool sameOrInside(const os::FileSystem& fs, std::string_view path, std::string_view root) {
    if (samePath(fs, path, root)) return true;
    const auto absolutePath = fs.absolutePath(path);
    const auto absoluteRoot = fs.absolutePath(root);
    if (!absolutePath || !absoluteRoot) return false;
    const auto rel = winpath::relative(winpath::clean(*absoluteRoot), winpath::clean(*absolutePath));
    if (!rel) return false;
    return *rel != "." && *rel != ".." && !rel->starts_with("..\\");
}

bool isVolumeRoot(const os::FileSystem& fs, std::string_view path) {
    const std::string cleaned = winpath::clean(path);
    const std::string_view volume = winpath::volumeName(cleaned);
    if (volume.empty()) return false;
    return samePath(fs, path, std::string(volume) + "\\");
}

std::vector<std::string> blockedExactDirs(const os::Environment& environment) {
    const std::string profile = variable(environment, "USERPROFILE");
    const std::string systemDrive = variable(environment, "SystemDrive");
    const std::string candidates[] = {
        variable(environment, "ProgramFiles"),
        variable(environment, "ProgramFiles(x86)"),
        variable(environment, "ProgramData"),
        profile,
        variable(environment, "TEMP"),
        variable(environment, "TMP"),
        profile.empty() ? "" : profile + "\\Desktop",
        profile.empty() ? "" : profile + "\\Documents",
        profile.empty() ? "" : profile + "\\Downloads",
        systemDrive.empty() ? "" : systemDrive + "\\Users",
    };
    std::vector<std::string> folders;
    for (const std::string& folder : candidates) {
        if (!folder.empty()) folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> blockedTrees(const os::Environment& environment) {
    std::vector<std::string> trees;
    for (const char* name : {"WINDIR", "SystemRoot"}) {
        std::string folder = variable(environment, name);
        if (!folder.empty()) trees.push_back(std::move(folder));
    }
    return trees;
}

Status validateInstallDir(const os::FileSystem& fs, const os::Environment& environment, std::string_view dir) {
    const std::string trimmed = trimSpace(dir);
    if (trimmed.empty()) return fail("kurulum klasörü boş");
    // A device path is compared with nothing below: "\\?\C:\Windows" and
    // "\??\C:\Windows" are C:\Windows to CreateFileW, yet spelled apart from
    // every blocked folder. Checked as given and once more made absolute.
    if (winpath::leadsToDevicePath(trimmed)) return fail(deviceRefusal(trimmed));
    const auto absolute = fs.absolutePath(trimmed);
    if (!absolute) return failWrapped("kurulum klasörü çözümlenemedi", absolute.error());
    const std::string p = winpath::clean(*absolute);
    if (winpath::leadsToDevicePath(p)) return fail(deviceRefusal(p));
    if (isVolumeRoot(fs, p)) return fail("disk kök dizinine kurulum yapılamaz: " + p);
    if (const auto info = fs.stat(p); info && !info->isDirectory()) {
        return fail("kurulum yolu bir klasör değil: " + p);
    }
    for (const std::string& folder : blockedExactDirs(environment)) {
        if (samePath(fs, p, folder)) return fail("bu klasöre doğrudan kurulum güvenli değil: " + p);
    }
    for (const std::string& tree : blockedTrees(environment)) {
        if (sameOrInside(fs, p, tree)) return fail("Windows sistem klasörlerine kurulum yapılamaz: " + p);
    }
    return {};
}

Result<std::string> safeTarget(const os::FileSystem& fs, std::string_view root, std::string_view rel) {
    const std::string r = winpath::clean(root);
    std::string slashes(rel);
    for (char& c : slashes) {
        if (c == '/') c = '\\';
    }
    const std::string t = winpath::clean(slashes);
    // "\x\..\??\C:\x" cleans to the rooted "\.\??\C:\x", which would land
    // inside root; a package path that names a device is refused all the same.
    if (t == "." || t == ".." || winpath::isAbsolute(t) || t.starts_with("..\\") ||
        winpath::leadsToDevicePath(slashes)) {
        return fail("geçersiz paket yolu: " + std::string(rel));
    }
    std::string joined = winpath::clean(r + "\\" + t);
    if (!sameOrInside(fs, joined, r)) return fail("paket yolu kurulum klasörünün dışına çıkıyor: " + std::string(rel));
    return joined;
}

Status validateTargetParent(const os::FileSystem& fs, std::string_view root, std::string_view target) {
    const auto resolvedRoot = fs.resolveLinks(root);
    const std::string rootReal = resolvedRoot ? *resolvedRoot : std::string(root);
    const std::string parent = winpath::dir(target);
    const auto resolvedParent = fs.resolveLinks(parent);
    const std::string parentReal = resolvedParent ? *resolvedParent : parent;
    if (sameOrInside(fs, parentReal, rootReal)) return {};
    return fail("hedef klasör kurulum alanının dışına yönleniyor: " + parent);
}

}  // namespace tidora::installguard
