#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"

// The guard every rule walk applies below its rule, whatever the rule says:
//   1. nothing inside the user's content folders (Desktop, Documents,
//      Downloads, Pictures, Music, Videos, OneDrive), wherever the shell has
//      them, is chosen;
//   2. nothing inside Windows\Installer is chosen;
//   3. no file marked as a cloud placeholder, pinned or offline is chosen;
//   4. each refusal is remembered with its reason, so that the analysis, the
//      plan and the clean can say what was kept and why.
// It is applied where files are chosen (files/file_walk.cpp), so analysis,
// planning, deletion and quarantine all see the same refusals.
namespace tidora {

class UserContentGuard {
public:
    // One folder the guard keeps, with the name the user knows it by.
    struct Protected {
        std::string path;   // cleaned
        std::string label;  // "Belgeler", "Windows Installer", ...
    };

    // The folders of this user as the system reports them now; a folder the
    // system cannot name is simply not among them. The OneDrive variables
    // only ever add folders to keep.
    static UserContentGuard forSystem(const os::SystemFolders& folders, const os::Environment& environment);
    // A guard over exactly these folders (tests of the guard itself).
    static UserContentGuard forFolders(std::vector<Protected> folders);

    const std::vector<Protected>& folders() const { return *folders_; }

    // The protected folder that is path or holds it.
    const Protected* folderHolding(std::string_view path) const;
    // Whether some protected folder lies strictly below root, so that a walk
    // of root must look at each of its subfolders.
    bool anyFolderBelow(std::string_view root) const;
    // Whether the attributes mark a cloud placeholder, pinned or offline file.
    static bool isCloudFile(std::uint32_t attributes);

    // Remembers a refusal: a folder passed over whole, or one cloud file.
    // Safe from several threads at once.
    void refuseFolder(const Protected& folder, std::string_view path) const;
    void refuseCloudFile(std::string_view path) const;
    // The refusals remembered since the last call, as Turkish warnings
    // (a folder each, the cloud files counted together under the target
    // they were met in), and forgets them.
    std::vector<std::string> takeRefusals(std::string_view target) const;

    // A copy over the same folders that remembers its own refusals.
    UserContentGuard withOwnRefusals() const;

private:
    struct Refusals;
    UserContentGuard(std::shared_ptr<const std::vector<Protected>> folders);

    std::shared_ptr<const std::vector<Protected>> folders_;
    std::shared_ptr<Refusals> refusals_;
};

}  // namespace tidora
