#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "analysis/analysis.h"
#include "fake_tree.h"
#include "files/safe_deletion.h"
#include "files/user_content_guard.h"
#include "quarantine/quarantine_move.h"
#include "quarantine/quarantine_manifest.h"

namespace tidora {
namespace {

using testing::FakeMachine;

// A rule that takes everything under its one path, at any age: only the
// guard stands between it and the user's files.
CleanRule greedyRule(std::string path) {
    CleanRule rule;
    rule.key = "greedy";
    rule.name = "Açgözlü kural";
    rule.handler = RuleHandler::Filesystem;
    rule.reversible = true;
    rule.paths = {std::move(path)};
    return rule;
}

struct GuardCase {
    const char* name;
    // Plants the machine (files, folders, attributes, redirections).
    std::function<void(FakeMachine&)> plant;
    std::string target;
    // What the rule may take, and what must stay whatever happens.
    std::vector<std::string> taken;
    std::vector<std::string> kept;
    std::vector<std::string> warnings;
};

std::ostream& operator<<(std::ostream& out, const GuardCase& c) { return out << c.name; }

const std::string kTemp = R"(C:\Users\Test\AppData\Local\Temp)";

std::vector<GuardCase> guardCases() {
    return {
        {"a_target_inside_documents",
         [](FakeMachine& m) { m.file(R"(C:\Users\Test\Documents\Cache\report.docx)", 100); },
         R"(C:\Users\Test\Documents\Cache)",
         {},
         {R"(C:\Users\Test\Documents\Cache\report.docx)"},
         {R"(C:\Users\Test\Documents\Cache: korunan klasör (Belgeler); içindeki dosyalara dokunulmadı.)"}},
        {"a_target_that_holds_the_desktop_and_downloads",
         [](FakeMachine& m) {
             m.file(R"(C:\Users\Test\junk.tmp)", 10);
             m.file(R"(C:\Users\Test\Desktop\note.txt)", 20);
             m.file(R"(C:\Users\Test\Downloads\setup.exe)", 30);
             m.file(R"(C:\Users\Test\Downloads\old\a.zip)", 40);
         },
         R"(C:\Users\Test)",
         {R"(C:\Users\Test\junk.tmp)"},
         {R"(C:\Users\Test\Desktop\note.txt)", R"(C:\Users\Test\Downloads\setup.exe)",
          R"(C:\Users\Test\Downloads\old\a.zip)"},
         {R"(C:\Users\Test\Desktop: korunan klasör (Masaüstü); içindeki dosyalara dokunulmadı.)",
          R"(C:\Users\Test\Downloads: korunan klasör (İndirilenler); içindeki dosyalara dokunulmadı.)"}},
        {"pictures_redirected_to_another_drive",
         [](FakeMachine& m) {
             m.os.setKnownFolder(os::KnownFolder::Pictures, std::string(R"(D:\Fotoğraflar)"));
             m.file(R"(D:\Fotoğraflar\Thumbs\cache.db)", 50);
         },
         R"(D:\Fotoğraflar\Thumbs)",
         {},
         {R"(D:\Fotoğraflar\Thumbs\cache.db)"},
         {R"(D:\Fotoğraflar\Thumbs: korunan klasör (Resimler); içindeki dosyalara dokunulmadı.)"}},
        {"onedrive_named_only_by_its_variable",
         [](FakeMachine& m) {
             m.os.setEnvironmentVariable("OneDriveCommercial", R"(E:\OneDrive - Şirket)");
             m.file(R"(E:\OneDrive - Şirket\.tmp\x.tmp)", 5);
         },
         R"(E:\OneDrive - Şirket\.tmp)",
         {},
         {R"(E:\OneDrive - Şirket\.tmp\x.tmp)"},
         {R"(E:\OneDrive - Şirket\.tmp: korunan klasör (OneDrive); içindeki dosyalara dokunulmadı.)"}},
        {"the_windows_installer_cache",
         [](FakeMachine& m) { m.file(R"(C:\Windows\Installer\$PatchCache$\a.msp)", 70); },
         R"(C:\Windows\Installer\$PatchCache$)",
         {},
         {R"(C:\Windows\Installer\$PatchCache$\a.msp)"},
         {R"(C:\Windows\Installer\$PatchCache$: korunan klasör (Windows Installer); içindeki dosyalara dokunulmadı.)"}},
        {"cloud_placeholders_pinned_and_offline_files",
         [](FakeMachine& m) {
             m.file(kTemp + R"(\plain.tmp)", 1);
             const std::pair<const char*, std::uint32_t> marked[] = {
                 {R"(\a-recall-on-access.tmp)", os::kAttributeRecallOnDataAccess},
                 {R"(\b-recall-on-open.tmp)", os::kAttributeRecallOnOpen},
                 {R"(\c-offline.tmp)", os::kAttributeOffline},
                 {R"(\d-pinned.tmp)", os::kAttributePinned},
                 {R"(\sub\e-unpinned.tmp)", os::kAttributeUnpinned},
             };
             for (const auto& [name, attributes] : marked) {
                 m.file(kTemp + name, 1000);
                 m.os.setExtraAttributes(kTemp + name, attributes);
             }
         },
         kTemp,
         {kTemp + R"(\plain.tmp)"},
         {kTemp + R"(\a-recall-on-access.tmp)", kTemp + R"(\b-recall-on-open.tmp)", kTemp + R"(\c-offline.tmp)",
          kTemp + R"(\d-pinned.tmp)", kTemp + R"(\sub\e-unpinned.tmp)"},
         {kTemp + ": 5 bulut dosyasına dokunulmadı; yer tutucu, sabitlenmiş veya çevrimdışı dosyalar korunur (ilki: " +
          kTemp + R"(\a-recall-on-access.tmp).)"}},
        {"a_single_file_target_in_music",
         [](FakeMachine& m) { m.file(R"(C:\Users\Test\Music\song.mp3)", 9); },
         R"(C:\Users\Test\Music\song.mp3)",
         {},
         {R"(C:\Users\Test\Music\song.mp3)"},
         {R"(C:\Users\Test\Music: korunan klasör (Müzik); içindeki dosyalara dokunulmadı.)"}},
        {"a_look_alike_name_beside_videos_is_not_kept",
         [](FakeMachine& m) { m.file(R"(C:\Users\Test\Videos2\clip.tmp)", 3); },
         R"(C:\Users\Test\Videos2)",
         {R"(C:\Users\Test\Videos2\clip.tmp)"},
         {},
         {}},
    };
}

class GuardTest : public ::testing::TestWithParam<GuardCase> {};

// The analysis (on its own pool) counts only what the rule may take and
// says why the rest was kept.
TEST_P(GuardTest, TheAnalysisCountsOnlyWhatMayGoAndSaysWhy) {
    FakeMachine m;
    GetParam().plant(m);
    const CleanRule rule = greedyRule(GetParam().target);
    const auto report = analyzeRules(m.os, CancellationToken(), {rule}, m.os.now());
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(report->totalFiles, static_cast<std::int64_t>(GetParam().taken.size()));
    EXPECT_EQ(report->warnings.items(), GetParam().warnings);
}

// Deletion, one thread and four, takes exactly what the analysis counted.
TEST_P(GuardTest, DeletionLeavesEveryKeptFile) {
    for (const std::size_t threads : {1u, 4u}) {
        FakeMachine m;
        GetParam().plant(m);
        const CleanRule rule = greedyRule(GetParam().target);
        const UserContentGuard guard = UserContentGuard::forSystem(m.os, m.os);
        WalkPool pool(threads);
        const PathCleanOutcome outcome =
            cleanRulePath(m.os, m.os, guard, GetParam().target, {GetParam().target}, rule, &pool);
        EXPECT_TRUE(outcome.status) << threads;
        EXPECT_EQ(outcome.counters.processed, static_cast<std::int64_t>(GetParam().taken.size())) << threads;
        for (const std::string& kept : GetParam().kept) EXPECT_TRUE(m.exists(kept)) << kept << " on " << threads;
        for (const std::string& taken : GetParam().taken) EXPECT_FALSE(m.exists(taken)) << taken << " on " << threads;
        EXPECT_EQ(guard.takeRefusals(GetParam().target), GetParam().warnings) << threads;
    }
}

// The quarantine takes nothing the guard keeps either.
TEST_P(GuardTest, QuarantineMovesNoKeptFile) {
    FakeMachine m;
    GetParam().plant(m);
    const CleanRule rule = greedyRule(GetParam().target);
    const UserContentGuard guard = UserContentGuard::forSystem(m.os, m.os);
    QuarantineManifest manifest{2, "rollback-0123456789abcdef0123456789abcdef", "2025-03-14T09:00:00+03:00", {}};
    const QuarantineOutcome outcome =
        quarantineRulePath(m.os, guard, GetParam().target, {GetParam().target}, &manifest, rule);
    // The quarantine refuses some of these targets for lying outside
    // AppData, but only after its walk has chosen the files.
    if (outcome.status) {
        EXPECT_EQ(outcome.counters.processed, static_cast<std::int64_t>(GetParam().taken.size()));
    }
    for (const std::string& kept : GetParam().kept) EXPECT_TRUE(m.exists(kept)) << kept;
    EXPECT_EQ(guard.takeRefusals(GetParam().target), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardTest, ::testing::ValuesIn(guardCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty content folder redirected into a cleaned folder is neither
// entered nor removed with the folders the clean emptied.
TEST(UserContentGuardFolders, AnEmptyKeptFolderOutlivesTheEmptiedOnes) {
    for (const bool quarantine : {false, true}) {
        FakeMachine m;
        const std::string videos = kTemp + R"(\Videolarım)";
        m.os.setKnownFolder(os::KnownFolder::Videos, videos);
        m.folder(videos + R"(\Tatil)");
        m.file(kTemp + R"(\gone.tmp)", 10);
        const CleanRule rule = greedyRule(kTemp);
        const UserContentGuard guard = UserContentGuard::forSystem(m.os, m.os);
        std::int64_t processed = 0;
        if (quarantine) {
            QuarantineManifest manifest{2, "rollback-0123456789abcdef0123456789abcdef", "2025-03-14T09:00:00+03:00", {}};
            const QuarantineOutcome outcome = quarantineRulePath(m.os, guard, kTemp, {kTemp}, &manifest, rule);
            processed = outcome.counters.processed;
        } else {
            processed = cleanRulePath(m.os, m.os, guard, kTemp, {kTemp}, rule).counters.processed;
        }
        EXPECT_EQ(processed, 1) << quarantine;
        EXPECT_FALSE(m.exists(kTemp + R"(\gone)")) << quarantine;
        EXPECT_TRUE(m.exists(videos + R"(\Tatil)")) << quarantine;
        EXPECT_EQ(guard.takeRefusals(kTemp),
                  std::vector<std::string>{videos + ": korunan klasör (Videolar); içindeki dosyalara dokunulmadı."})
            << quarantine;
    }
}

// A content folder the shell cannot name, or names as something that is no
// absolute folder, keeps nothing, rather than everything.
TEST(UserContentGuardFolders, UnnamedOrRelativeFoldersAreLeftOut) {
    FakeMachine m;
    m.os.setKnownFolder(os::KnownFolder::Documents, fail("Element not found."));
    m.os.setKnownFolder(os::KnownFolder::Videos, std::string("Videos"));
    m.os.setKnownFolder(os::KnownFolder::Music, std::string("  "));
    const UserContentGuard guard = UserContentGuard::forSystem(m.os, m.os);
    std::vector<std::string> labels;
    for (const auto& folder : guard.folders()) labels.push_back(folder.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Masaüstü", "İndirilenler", "Resimler", "Windows Installer"}));
    EXPECT_EQ(guard.folderHolding(R"(C:\Users\Test\Videos\x)"), nullptr);
}

}  // namespace
}  // namespace tidora
