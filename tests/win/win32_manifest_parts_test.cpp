// A quarantine manifest in parts on the real system: protected with DPAPI,
// each part put in place with MoveFileExW, read back whole, refused whole
// when one part is altered. Small limits make a dozen entries several parts
// (a clean whose manifest needs two parts with the real limits is the
// benchmark bench/quarantine_parts_wine_bench.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/windows_path.h"
#include "os/win32/win32_os.h"
#include "quarantine/quarantine_inventory.h"
#include "quarantine/quarantine_manifest.h"

namespace tidora {
namespace {

constexpr QuarantineManifestLimits kSmall{.maxEntriesPerPart = 4, .maxPartBytes = 4096, .protectionAllowance = 1024,
                                          .maxParts = 64};
const std::string kJob = "rollback-win32manifestparts0123456789abcdef";

class Win32ManifestPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto local = os_.knownFolderPath(os::KnownFolder::LocalAppData);
        ASSERT_TRUE(local) << local.error().text();
        temp_ = winpath::join({*local, "Temp"});
        jobDir_ = quarantineDir(os_, kJob);
        ASSERT_FALSE(jobDir_.empty());
    }
    void TearDown() override {
        if (!findQuarantineDir(os_, kJob).empty()) (void)purgeOrphanedQuarantineJob(os_, jobDir_);
    }

    QuarantineManifest manifestOf(int count) const {
        QuarantineManifest manifest{kQuarantineManifestVersion, kJob, "2025-03-14T09:00:00+03:00", {}};
        for (int i = 0; i < count; ++i) {
            QuarantineEntry entry;
            entry.ruleKey = "user_temp";
            entry.allowedRoot = temp_;
            entry.originalPath = winpath::join({temp_, "zv-parts", "file-" + std::to_string(i) + ".tmp"});
            entry.storedName = std::to_string(10000000 + i) + "_file.tmp";
            entry.files = 1;
            entry.bytes = i;
            manifest.entries.push_back(std::move(entry));
        }
        return manifest;
    }

    std::vector<std::string> manifestFiles() const {
        std::vector<std::string> names;
        if (auto entries = os::listDirectory(os_, jobDir_)) {
            for (const os::DirectoryEntry& entry : *entries) {
                if (isQuarantineManifestFileName(entry.name)) names.push_back(entry.name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::string> originals(const QuarantineManifest& manifest) {
        std::vector<std::string> paths;
        for (const QuarantineEntry& entry : manifest.entries) paths.push_back(entry.originalPath);
        return paths;
    }

    os::Win32Os os_;
    std::string temp_;
    std::string jobDir_;
};

TEST_F(Win32ManifestPartsTest, WrittenInPartsReadBackWholeAndRefusedWholeWhenAPartIsAltered) {
    const QuarantineManifest manifest = manifestOf(12);
    ASSERT_TRUE(writeQuarantineManifest(os_, manifest, kSmall));
    auto read = readQuarantineManifest(os_, kJob, kSmall);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->manifest.version, kQuarantineManifestPartsVersion);
    EXPECT_EQ(originals(read->manifest), originals(manifest));
    const std::vector<std::string> parts = manifestFiles();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts.back(), "manifest.protected");
    const std::string second = winpath::join({jobDir_, parts[0]});
    EXPECT_TRUE(parts[0].starts_with("manifest-") && parts[0].ends_with("-2.protected")) << parts[0];
    for (const std::string& name : parts) {
        const auto info = os_.lstat(winpath::join({jobDir_, name}));
        ASSERT_TRUE(info);
        EXPECT_LE(static_cast<std::size_t>(info->size), kSmall.maxPartBytes) << name;
    }

    // Rewritten in parts of a new generation: the old ones are gone.
    ASSERT_TRUE(writeQuarantineManifest(os_, manifestOf(10), kSmall));
    EXPECT_EQ(manifestFiles().size(), 3u);
    EXPECT_FALSE(os_.lstat(second).has_value());
    read = readQuarantineManifest(os_, kJob, kSmall);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->manifest.entries.size(), 10u);

    // One byte of a part changed: DPAPI refuses it, and with it the manifest.
    const std::string part = winpath::join({jobDir_, manifestFiles()[0]});
    std::string blob = *os_.readFile(part, kSmall.maxPartBytes);
    blob[blob.size() / 2] ^= 0x01;
    ASSERT_TRUE(os::deleteFileAt(os_, part));
    ASSERT_TRUE(os_.writeNewFile(part, blob));
    const auto refused = readQuarantineManifest(os_, kJob, kSmall);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with(
        "geri alma manifestinin 2. parçası açılamadı: DPAPI bütünlük veya kullanıcı doğrulaması başarısız: "))
        << refused.error().text();

    // Small enough for one file under the real limits: one file, version 2, no parts left.
    ASSERT_TRUE(writeQuarantineManifest(os_, manifestOf(12)));
    EXPECT_EQ(manifestFiles(), std::vector<std::string>{"manifest.protected"});
    read = readQuarantineManifest(os_, kJob);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->manifest.version, kQuarantineManifestVersion);
    EXPECT_EQ(originals(read->manifest), originals(manifest));
}

}  // namespace
}  // namespace tidora
