// A manifest too large for one protected file is written in parts: each part
// within both limits, "manifest.protected" last, the previous write's parts
// removed only after it. The limits are made small here so that a few dozen
// entries take several parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/windows_path.h"
#include "fake_tree.h"
#include "quarantine/quarantine_manifest.h"
#include "service/app_service.h"

namespace tidora {
namespace {

using testing::FakeMachine;
using testing::local;

const std::string kQuarantine = R"(C:\Users\Test\AppData\Local\ZenvoraTidora\quarantine)";
const std::string kJob = "rollback-00112233445566778899aabbccddeeff";
// The second job lives on the same machine under the same user, so a part taken from it opens
// without trouble and only the check of what the part says about itself can turn it away.
const std::string kOtherJob = "rollback-ffeeddccbbaa99887766554433221100";
// Built from the two constants above, so it has to stay below them: within one source file these
// strings are initialised in the order they are defined.
const std::string kJobDir = kQuarantine + "\\" + kJob;

// Four entries to a part, at most 2 KiB of protected bytes to a part.
constexpr QuarantineManifestLimits kSmall{.maxEntriesPerPart = 4, .maxPartBytes = 2048, .protectionAllowance = 64,
                                          .maxParts = 64};

// Entry 7 gives "00000007_file-7.tmp". The number is in the name twice, once padded, so two
// entries never share a stored name.
std::string storedName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "%08d_file-%d.tmp", i, i);
    return name;
}
// The folder cycles through d0, d1 and d2 while the number stays in the file name, so entry 5 is
// Temp\d2\file-5.tmp and entry 9 is Temp\d0\file-9.tmp. The damage case that repeats an entry
// spells out these two paths and must follow any change here.
std::string originalOf(int i) { return local(R"(Temp\d)" + std::to_string(i % 3) + R"(\file-)" + std::to_string(i) + ".tmp"); }
// Lengths vary with the number, so a mixed-up pair of files tends to show in the byte counts too:
// entry 7 is "content 7" and seven '#', 16 bytes, and entry 12 is "content 12" and one '#', 11
// bytes.
std::string contentOf(int i) { return "content " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 11), '#'); }

// Makes entries first to first + count - 1, purely from their numbers, so two calls with the same
// arguments describe the same manifest. No file is created; tests that need the copies plant them
// separately.
QuarantineManifest manifestOf(std::string id, int count, int first = 0) {
    QuarantineManifest manifest{kQuarantineManifestVersion, std::move(id), "2025-03-14T09:00:00+03:00", {}};
    for (int i = first; i < first + count; ++i) {
        QuarantineEntry entry;
        entry.ruleKey = "user_temp";
        entry.allowedRoot = local("Temp");
        entry.originalPath = originalOf(i);
        entry.storedName = storedName(i);
        entry.files = 1;
        entry.bytes = static_cast<std::int64_t>(contentOf(i).size());
        // Even entries carry the state at the move and odd ones do not, so a manifest of two or
        // more entries covers both forms. Adding i gives each of them its own time, and a state
        // read back onto the wrong entry would show.
        if (i % 2 == 0) entry.atMove = MovedFileState{entry.bytes, 133862292000000000 + i};
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

// What a manifest says about its files, without the paths derived on reading.
std::vector<std::string> described(const QuarantineManifest& manifest) {
    // One line of text for each entry lets a failed comparison print the entry that differs. A
    // missing state becomes "-", which keeps it apart from a state whose values are zero.
    std::vector<std::string> lines;
    for (const QuarantineEntry& entry : manifest.entries) {
        lines.push_back(entry.ruleKey + "|" + entry.allowedRoot + "|" + entry.storedName + "|" + entry.originalPath + "|" +
                        std::to_string(entry.files) + "|" + std::to_string(entry.bytes) + "|" +
                        (entry.atMove ? std::to_string(entry.atMove->size) + "@" + std::to_string(entry.atMove->lastWriteTicks)
                                      : "-"));
    }
    return lines;
}

// Shared ground for the tests below. The writer under test fills the job folder of a fake machine;
// the helpers then look at it from outside, as names, protected bytes, plain text or a decoded
// part, and can plant altered files there without going through the writer. The part names depend
// on the generation stored in "manifest.protected", so that file must be present and readable
// whenever a helper has to work one out.
class ManifestPartsTest : public ::testing::Test {
protected:
    std::filesystem::path host(const std::string& name) const { return m_.host(kJobDir + "\\" + name); }

    // The names in the job folder besides "files", sorted.
    std::vector<std::string> jobFiles() const {
        // A directory is walked in no promised order, so the names are sorted here and in namesOf,
        // and the two lists can be compared directly.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_.host(kJobDir))) {
            if (entry.path().filename() != "files") names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The bytes as they lie on disk, still protected, up to 16 MiB (1 << 24). The result is
    // dereferenced unchecked, so the file must exist.
    std::string blobOf(const std::string& name) const { return *m_.os.readFile(kJobDir + "\\" + name, 1 << 24); }
    std::string textOf(const std::string& name) const { return *unprotectStateData(m_.os, blobOf(name)); }
    void plant(const std::string& name, const std::string& bytes) const {
        std::ofstream(host(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Protects the altered text again, so a planted change gets past the unprotecting step and
    // reaches the checks on the JSON and its fields. Use plant instead when the protected bytes
    // themselves are to be wrong.
    void plantText(const std::string& name, const std::string& text) const { plant(name, *protectStateData(m_.os, text)); }

    // A text that does not decode marks the test as failed but does not stop it; the caller then
    // goes on with whatever the part holds.
    QuarantineManifestPart decodedFile(const std::string& name) const {
        QuarantineManifestPart part;
        EXPECT_TRUE(decodeStrictJson(textOf(name), part));
        return part;
    }
    // Empty for a manifest in a single file, which has no generation. It is read from disk on
    // every call, so after another write it gives that write's generation and partName follows it.
    std::string generation() const { return decodedFile("manifest.protected").generation.value_or(""); }
    std::string partName(int k) const { return quarantineManifestPartName(generation(), k); }

    // The names a manifest of generation in parts has in the job folder.
    static std::vector<std::string> namesOf(const std::string& generation, int parts) {
        // Part 1 is "manifest.protected" itself, so numbered names start at 2: three parts give
        // that name and those of parts 2 and 3.
        std::vector<std::string> names{"manifest.protected"};
        for (int k = 2; k <= parts; ++k) names.push_back(quarantineManifestPartName(generation, k));
        std::sort(names.begin(), names.end());
        return names;
    }

    // Read with the limits it was written with and with the real ones.
    void expectReadsAs(const QuarantineManifest& expected, const QuarantineManifestLimits& writtenWith) const {
        // Limits bind the writer's splitting; a manifest split under small ones must still read
        // the same under the defaults. An ASSERT in here leaves only this helper, and the calling
        // test continues.
        for (const QuarantineManifestLimits& limits : {writtenWith, QuarantineManifestLimits{}}) {
            auto read = readQuarantineManifest(m_.os, expected.id, limits);
            ASSERT_TRUE(read) << read.error().text();
            EXPECT_EQ(described(read->manifest), described(expected));
            EXPECT_EQ(read->manifest.createdAt, expected.createdAt);
            ASSERT_FALSE(read->manifest.entries.empty());
            // This path is not stored. The reader derives it from the job's id and the stored
            // name, so it is checked apart from described, which leaves it out.
            EXPECT_EQ(read->manifest.entries.back().quarantinedPath,
                      kQuarantine + "\\" + expected.id + "\\files\\" + expected.entries.back().storedName);
        }
    }

    FakeMachine m_;
};

// One row of the split table: how many entries to write under which limits, and how many files
// must come out.
struct SplitCase {
    const char* name;
    QuarantineManifestLimits limits;
    int entries;
    int parts;  // 0: more than one, however many the bytes make
};

// Only the entry limit gives a count that can be worked out beforehand: 30 entries at four to a
// part are seven full parts and one of two, so 8, and 5 entries are 2. Where the byte limit has a
// say the count depends on the length of the text, so those rows hold 0 and the test asks only for
// more than one.
const SplitCase kSplitCases[] = {
    {"thirty_entries_under_the_real_limits_are_one_file_of_version_2", {}, 30, 1},
    {"the_entry_limit_splits_four_to_a_part", {.maxEntriesPerPart = 4, .protectionAllowance = 64}, 30, 8},
    {"exactly_the_entry_limit_is_one_file", {.maxEntriesPerPart = 4, .protectionAllowance = 64}, 4, 1},
    {"one_entry_over_the_entry_limit_is_two_parts", {.maxEntriesPerPart = 4, .protectionAllowance = 64}, 5, 2},
    {"the_byte_limit_splits", {.maxPartBytes = 2048, .protectionAllowance = 64}, 30, 0},
    {"both_limits", kSmall, 30, 0},
};

class ManifestSplitTest : public ManifestPartsTest, public ::testing::WithParamInterface<SplitCase> {};

// Writes the manifest, reads it back whole, then opens the stored files one by one. A single file
// must look like plain version 2 with no part fields; parts must agree on generation and count,
// carry their own number, and together hold as many entries as were written.
TEST_P(ManifestSplitTest, EachPartWithinBothLimitsAndTheWholeReadsBackEqual) {
    const SplitCase& c = GetParam();
    const QuarantineManifest manifest = manifestOf(kJob, c.entries);
    ASSERT_TRUE(writeQuarantineManifest(m_.os, manifest, c.limits));
    expectReadsAs(manifest, c.limits);

    const QuarantineManifestPart first = decodedFile("manifest.protected");
    // A single file has no "parts" key, which counts as one.
    const int parts = static_cast<int>(first.parts.value_or(1));
    if (c.parts == 1) {
        EXPECT_EQ(first.manifest.version, kQuarantineManifestVersion);
        EXPECT_FALSE(first.generation || first.part || first.parts);
        EXPECT_EQ(jobFiles(), std::vector<std::string>{"manifest.protected"});
        return;
    }
    if (c.parts > 0) {
        EXPECT_EQ(parts, c.parts);
    }
    EXPECT_GT(parts, 1);
    // The list is compared whole, so a temporary file or a surplus part left by the write fails
    // here too.
    EXPECT_EQ(jobFiles(), namesOf(*first.generation, parts));
    std::size_t entries = 0;
    for (int k = 1; k <= parts; ++k) {
        const std::string name = k == 1 ? "manifest.protected" : partName(k);
        const QuarantineManifestPart part = decodedFile(name);
        EXPECT_EQ(part.manifest.version, kQuarantineManifestPartsVersion) << name;
        EXPECT_EQ(part.part, k) << name;
        EXPECT_EQ(part.parts, parts) << name;
        EXPECT_EQ(part.generation, first.generation) << name;
        EXPECT_FALSE(part.manifest.entries.empty()) << name;
        EXPECT_LE(part.manifest.entries.size(), c.limits.maxEntriesPerPart) << name;
        // Measured on the protected bytes, which are what the limit is about, not on the shorter
        // plain text inside.
        EXPECT_LE(blobOf(name).size(), c.limits.maxPartBytes) << name;
        // The path of the copy is derived on reading, so it must not find its way into the stored
        // text.
        EXPECT_EQ(textOf(name).find("quarantinedPath"), std::string::npos) << name;
        entries += part.manifest.entries.size();
    }
    EXPECT_EQ(entries, static_cast<std::size_t>(c.entries));
}

// The row's name becomes part of the test's name. GoogleTest takes only letters, digits and
// underscores there and wants each name once, which is why the rows are named as they are.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestSplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Turns success into a text as well, so one EXPECT_EQ covers both outcomes and a failure prints
// the message that came instead.
std::string outcomeOf(const Status& status) { return status ? "yazıldı" : status.error().text(); }

// Builds the expected object by hand and compares the unprotected text with its dump character by
// character, so a change in spacing, escaping or key order in the writer fails here even if the
// reader would accept it.
TEST_F(ManifestPartsTest, TheTextOfOneFileIsWhatTheWholeObjectDumpsTo) {
    // The single-file form is written as it always was: a dump of the whole
    // object with two blanks per level.
    QuarantineManifest manifest = manifestOf(kJob, 3);
    // Every character the dump escapes, and one it keeps (DEL).
    manifest.entries[1].ruleKey = "kural \"ç\"\\ \b\f\n\r\t\x01\x1f\x7f ğüşİ";
    // Entry 2 is even and would have a state; without it only entry 0 has one, so both an entry
    // with the two state keys and entries without them are compared.
    manifest.entries[2].atMove.reset();
    ASSERT_TRUE(writeQuarantineManifest(m_.os, manifest));
    Json object = Json::object();
    object["version"] = 2;
    object["id"] = kJob;
    object["createdAt"] = manifest.createdAt;
    Json entries = Json::array();
    for (const QuarantineEntry& entry : manifest.entries) {
        Json e = Json::object();
        e["ruleKey"] = entry.ruleKey;
        e["allowedRoot"] = entry.allowedRoot;
        e["storedName"] = entry.storedName;
        e["originalPath"] = entry.originalPath;
        e["files"] = entry.files;
        e["bytes"] = entry.bytes;
        e["wasDirectory"] = false;
        if (entry.atMove) {
            e["sizeAtMove"] = entry.atMove->size;
            e["lastWriteAtMove"] = entry.atMove->lastWriteTicks;
        }
        entries.push_back(e);
    }
    object["entries"] = entries;
    EXPECT_EQ(textOf("manifest.protected"), object.dump(2));

    // Text that is not UTF-8 has no JSON form: nothing is written.
    manifest.entries[0].ruleKey = "kural\xff";
    // The byte 0xFF occurs nowhere in valid UTF-8, so the entry cannot be encoded. The comparison
    // after this shows that the refused write left the earlier file as it was.
    EXPECT_EQ(outcomeOf(writeQuarantineManifest(m_.os, manifest)), "geri alma manifesti JSON olarak yazılamadı");
    EXPECT_EQ(textOf("manifest.protected"), object.dump(2));
}

// With the sizes below, 450 bytes cannot hold a header and one entry (about 500). Nine entries
// exceed the 8 places in two parts of four. In 1000 bytes a header leaves room for two entries, so
// nine need five parts where three are allowed.
TEST_F(ManifestPartsTest, AnEntryThatFitsNoPartAndTooManyPartsAreRefused) {
    // An entry takes about 300 bytes of text, a part's header about 200.
    EXPECT_EQ(outcomeOf(writeQuarantineManifest(m_.os, manifestOf(kJob, 3), {.maxPartBytes = 450, .protectionAllowance = 64})),
              "geri alma manifesti girdisi tek bir parçaya sığmıyor");
    EXPECT_EQ(outcomeOf(writeQuarantineManifest(m_.os, manifestOf(kJob, 9), {.maxEntriesPerPart = 4, .maxParts = 2})),
              "geri alma manifesti çok fazla girdi içeriyor");
    EXPECT_EQ(outcomeOf(writeQuarantineManifest(
                  m_.os, manifestOf(kJob, 9), {.maxPartBytes = 1000, .protectionAllowance = 64, .maxParts = 3})),
              "geri alma manifesti çok fazla parçaya bölünüyor");
    // None of the three refusals may leave a first file behind, since the job had no manifest
    // before.
    EXPECT_FALSE(std::filesystem::exists(host("manifest.protected")));
}

// Twelve entries, four to a part: "manifest.protected" and parts 2 and 3.
struct DamageCase {
    // Also the name of the generated test, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Takes the base fixture because the derived one, which has a DamageCase as its parameter, can
    // only be defined after this struct. The functions in the table get back to it through of.
    std::function<void(ManifestPartsTest&)> damage;
    const char* error;  // empty: a leftover, the manifest reads as written
};

// Text substitution in one stored file, protected again as the right user would.
void rewrite(ManifestPartsTest& t, const std::string& name, const std::string& from, const std::string& to);

// The table's functions are not members of the fixture, so the protected helpers they use are made
// public here.
class ManifestDamageTest : public ManifestPartsTest, public ::testing::WithParamInterface<DamageCase> {
public:
    using ManifestPartsTest::blobOf;
    using ManifestPartsTest::generation;
    using ManifestPartsTest::host;
    using ManifestPartsTest::partName;
    using ManifestPartsTest::plant;
    using ManifestPartsTest::plantText;
    using ManifestPartsTest::textOf;
    FakeMachine& machine() { return m_; }
};

// Changes the first match only. If the text is not there, the ASSERT stops before anything is
// planted; otherwise a change in the stored form would leave the file undamaged and the case would
// test nothing. That ASSERT returns from this function alone, so the test checks for it after the
// damage.
void rewrite(ManifestPartsTest& base, const std::string& name, const std::string& from, const std::string& to) {
    auto& t = static_cast<ManifestDamageTest&>(base);
    std::string text = t.textOf(name);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << text;
    text.replace(at, from.size(), to);
    t.plantText(name, text);
}

// The cast holds because the damage functions are only ever handed a ManifestDamageTest, by its
// own test body.
ManifestDamageTest& of(ManifestPartsTest& t) { return static_cast<ManifestDamageTest&>(t); }

const std::string kPartDamaged = "geri alma manifestinin 2. parçası ";

// Entries 0 to 3 are in "manifest.protected", 4 to 7 in part 2 and 8 to 11 in part 3. A row
// changes one thing and names the exact message, which tells which check caught it. The part
// blamed is the first that disagrees: with the first file claiming two parts, part 2, which still
// says three, is the one reported.
const DamageCase kDamageCases[] = {
    {"a_missing_part", [](auto& t) { std::filesystem::remove(of(t).host(of(t).partName(3))); },
     "geri alma manifestinin 3. parçası bulunamadı"},
    {"another_jobs_part",
     [](auto& t) {
         // The same user's part of another job, under this job's name.
         const std::string generation = of(t).generation();
         ASSERT_TRUE(writeQuarantineManifest(of(t).machine().os, manifestOf(kOtherJob, 12), kSmall));
         std::string text = *unprotectStateData(
             of(t).machine().os, *of(t).machine().os.readFile(kQuarantine + "\\" + kOtherJob + "\\manifest.protected", 1 << 20));
         QuarantineManifestPart other;
         ASSERT_TRUE(decodeStrictJson(text, other));
         const std::string otherPart = kQuarantine + "\\" + kOtherJob + "\\" + quarantineManifestPartName(*other.generation, 2);
         std::string part = *unprotectStateData(of(t).machine().os, *of(t).machine().os.readFile(otherPart, 1 << 20));
         // The other job's generation is swapped for this one's. Version, creation time, part
         // number and count agree already, so the job's id is the only thing left that can give
         // the part away.
         part.replace(part.find(*other.generation), other.generation->size(), generation);
         of(t).plantText(quarantineManifestPartName(generation, 2), part);
     },
     "geri alma manifestinin 2. parçası bu kayda ait değil"},
    {"a_part_of_another_generation",
     [](auto& t) { rewrite(t, of(t).partName(2), of(t).generation(), "0123456789abcdef"); },
     "geri alma manifestinin 2. parçası bu kayda ait değil"},
    {"a_part_of_another_version", [](auto& t) { rewrite(t, of(t).partName(2), "\"version\": 3", "\"version\": 2"); },
     "geri alma manifestinin 2. parçası bu kayda ait değil"},
    {"a_part_of_another_creation",
     [](auto& t) { rewrite(t, of(t).partName(2), "2025-03-14T09:00:00", "2025-03-14T09:00:01"); },
     "geri alma manifestinin 2. parçası bu kayda ait değil"},
    {"a_part_at_the_wrong_index",
     [](auto& t) { std::filesystem::copy_file(of(t).host(of(t).partName(3)), of(t).host(of(t).partName(2)),
                                              std::filesystem::copy_options::overwrite_existing); },
     "geri alma manifestinin 2. parçası yerinde değil"},
    {"a_part_counting_other_parts", [](auto& t) { rewrite(t, of(t).partName(2), "\"parts\": 3", "\"parts\": 4"); },
     "geri alma manifestinin 2. parçası yerinde değil"},
    {"a_first_file_naming_fewer_parts",
     [](auto& t) { rewrite(t, "manifest.protected", "\"parts\": 3", "\"parts\": 2"); },
     "geri alma manifestinin 2. parçası yerinde değil"},
    {"a_truncated_part",
     [](auto& t) {
         std::string blob = of(t).blobOf(of(t).partName(2));
         // Cut after protection, so the part already fails to open and its JSON is never looked
         // at.
         blob.pop_back();
         of(t).plant(of(t).partName(2), blob);
     },
     "geri alma manifestinin 2. parçası açılamadı: DPAPI bütünlük veya kullanıcı doğrulaması başarısız: The data is invalid."},
    {"a_part_with_one_byte_changed",
     [](auto& t) {
         std::string blob = of(t).blobOf(of(t).partName(2));
         // Flips a single bit in the middle of the protected bytes; the length stays the same, so
         // only the integrity check can notice.
         blob[blob.size() / 2] ^= 0x20;
         of(t).plant(of(t).partName(2), blob);
     },
     "geri alma manifestinin 2. parçası açılamadı: DPAPI bütünlük veya kullanıcı doğrulaması başarısız: The data is invalid."},
    {"an_empty_part_file", [](auto& t) { of(t).plant(of(t).partName(2), ""); },
     "geri alma manifestinin 2. parçası güvenli değil"},
    {"a_folder_in_a_parts_place",
     [](auto& t) {
         // The file has to go first, as a directory cannot be created over it.
         std::filesystem::remove(of(t).host(of(t).partName(2)));
         std::filesystem::create_directory(of(t).host(of(t).partName(2)));
     },
     "geri alma manifestinin 2. parçası güvenli değil"},
    {"a_part_with_an_unknown_key", [](auto& t) { rewrite(t, of(t).partName(2), "\"part\": 2,", "\"part\": 2, \"x\": 1,"); },
     "geri alma manifestinin 2. parçası geçersiz: bilinmeyen alan \"x\""},
    {"a_part_whose_number_is_null",
     [](auto& t) { rewrite(t, of(t).partName(2), "\"part\": 2,", "\"part\": null,"); },
     "geri alma manifestinin 2. parçası geçersiz: \"part\" alanı geçersiz: sayı bekleniyordu"},
    {"a_first_file_whose_generation_is_null",
     [](auto& t) { rewrite(t, "manifest.protected", "\"" + of(t).generation() + "\"", "null"); },
     "geri alma manifesti geçersiz: \"generation\" alanı geçersiz: metin bekleniyordu"},
    {"a_part_without_entries",
     [](auto& t) {
         std::string text = of(t).textOf(of(t).partName(2));
         // Keeps the header up to the "entries" key and closes the object again, so the text is
         // still valid JSON for the right job and place, and the missing entries are its only
         // fault.
         text = text.substr(0, text.find("  \"entries\"")) + "  \"entries\": null\n}";
         of(t).plantText(of(t).partName(2), text);
     },
     "geri alma manifestinin 2. parçası girdi sayısı geçersiz"},
    {"an_entry_repeated_in_another_part",
     [](auto& t) {
         // Entry 9 in part 3 made the same file as entry 5 in part 2.
         rewrite(t, of(t).partName(3), R"(d0\\file-9.tmp)", R"(d2\\file-5.tmp)");
     },
     "karantina manifestinde yinelenen yol bulundu"},
    {"a_first_file_with_a_generation_that_names_no_file",
     [](auto& t) { rewrite(t, "manifest.protected", of(t).generation(), "../../secrets-1"); },
     "korunan geri alma manifestinin parça bilgisi geçersiz"},
    {"a_first_file_that_says_it_is_part_2", [](auto& t) { rewrite(t, "manifest.protected", "\"part\": 1", "\"part\": 2"); },
     "korunan geri alma manifestinin parça bilgisi geçersiz"},
    {"a_first_file_of_version_3_without_part_keys",
     [](auto& t) { rewrite(t, "manifest.protected", "\"generation\": \"" + of(t).generation() + "\",\n", ""); },
     "korunan geri alma manifestinin parça bilgisi geçersiz"},
    {"a_single_file_of_version_2_with_part_keys",
     [](auto& t) { rewrite(t, "manifest.protected", "\"version\": 3", "\"version\": 2"); },
     "geri alma manifesti geçersiz: bilinmeyen alan \"generation\""},
    {"leftover_parts_of_other_generations_and_a_temporary_file",
     [](auto& t) {
         of(t).plant(quarantineManifestPartName("0123456789abcdef", 2), of(t).blobOf(of(t).partName(3)));
         // Part 4 under the current generation, while the first file counts three: the reader goes
         // by that count and must not pick this one up.
         of(t).plant(quarantineManifestPartName(of(t).generation(), 4), of(t).blobOf(of(t).partName(3)));
         of(t).plant("manifest-0123456789abcdef.tmp", "half a write");
     },
     ""},
};

// Damage to a file that belongs to the manifest must refuse the whole of it, never return the
// entries that could still be read. Files the first one does not count must make no difference to
// reading.
TEST_P(ManifestDamageTest, RefusedWholeOrIgnoredAsALeftover) {
    const DamageCase& c = GetParam();
    const QuarantineManifest manifest = manifestOf(kJob, 12);
    ASSERT_TRUE(writeQuarantineManifest(m_.os, manifest, kSmall));
    // The table relies on this layout, both for the parts it names and for the text "parts": 3
    // that it replaces.
    ASSERT_EQ(decodedFile("manifest.protected").parts, 3);
    c.damage(*this);
    // A failed ASSERT inside the damage function does not end this test by itself; without this
    // line it would go on to judge a manifest that was not damaged as meant.
    if (HasFatalFailure()) return;
    if (std::string(c.error).empty()) {
        expectReadsAs(manifest, kSmall);
        // The next write takes every other generation's leftover away.
        ASSERT_TRUE(writeQuarantineManifest(m_.os, manifest, kSmall));
        expectReadsAs(manifest, kSmall);
        std::vector<std::string> expected = namesOf(generation(), 3);
        // The writer clears away old parts but not this temporary file, so it is expected to be
        // there still.
        expected.push_back("manifest-0123456789abcdef.tmp");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(jobFiles(), expected);
        return;
    }
    for (const QuarantineManifestLimits& limits : {kSmall, QuarantineManifestLimits{}}) {
        const auto read = readQuarantineManifest(m_.os, kJob, limits);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().text(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that stops at any of its file operations (each part's temporary
// file and its rename, "manifest.protected" last) leaves the previous
// manifest readable and whole, and none of its own parts.
struct InterruptCase {
    // One row of the interruption table, from a complete earlier manifest to the one whose write
    // is cut short, each with its own limits so that the stored form can change between them.
    const char* name;
    int before;
    QuarantineManifestLimits beforeLimits;
    int after;
    QuarantineManifestLimits afterLimits;
};

// The writes that replace the old manifest make 4 parts, 1 file and 3 parts, so they take 8, 2 and
// 6 operations and fail that many times before they get through.
const InterruptCase kInterruptCases[] = {
    {"parts_to_more_parts", 12, kSmall, 16, kSmall},
    {"parts_to_one_file", 12, kSmall, 3, {}},
    {"one_file_to_parts", 3, {}, 12, kSmall},
};

class ManifestInterruptTest : public ManifestPartsTest, public ::testing::WithParamInterface<InterruptCase> {};

// Repeats the same write, letting one more file operation through each time, until it succeeds.
// Each failed round must put the folder back as it was, because the next round starts from what it
// left.
TEST_P(ManifestInterruptTest, ThePreviousManifestStaysWhole) {
    const InterruptCase& c = GetParam();
    const QuarantineManifest previous = manifestOf(kJob, c.before);
    // Numbered from 100, so the new manifest shares no entry with the old one and reading either
    // can never pass for the other.
    const QuarantineManifest next = manifestOf(kJob, c.after, 100);
    ASSERT_TRUE(writeQuarantineManifest(m_.os, previous, c.beforeLimits));
    const std::vector<std::string> previousFiles = jobFiles();
    int writes = 0;
    for (;; ++writes) {
        m_.os.setWritesBeforeFailure(writes);
        const Status written = writeQuarantineManifest(m_.os, next, c.afterLimits);
        // Lifted before the checks, so that the budget applies to the write under test and nothing
        // else.
        m_.os.setWritesBeforeFailure(std::nullopt);
        if (written) break;
        EXPECT_EQ(written.error().text(), "Input/output error") << "after " << writes << " writes";
        expectReadsAs(previous, c.beforeLimits);
        EXPECT_EQ(jobFiles(), previousFiles) << "after " << writes << " writes";
        // Ends the loop if the write never succeeds.
        ASSERT_LT(writes, 100);
    }
    expectReadsAs(next, c.afterLimits);
    const int parts = static_cast<int>(decodedFile("manifest.protected").parts.value_or(1));
    // Two operations a file: the temporary file, then its rename.
    EXPECT_EQ(writes, 2 * parts);
    EXPECT_EQ(jobFiles(), parts == 1 ? std::vector<std::string>{"manifest.protected"} : namesOf(generation(), parts));
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestInterruptTest, ::testing::ValuesIn(kInterruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A job whose manifest is in parts, with its copies in "files".
class PartedJobTest : public ManifestPartsTest {
protected:
    static constexpr int kEntries = 30;

    // Plants the copies directly instead of moving files in, then writes the matching manifest in
    // eight parts. A failed ASSERT here keeps GoogleTest from running the test body.
    void SetUp() override {
        for (int i = 0; i < kEntries; ++i) {
            const auto copy = m_.host(kJobDir + "\\files\\" + storedName(i));
            std::filesystem::create_directories(copy.parent_path());
            std::ofstream(copy, std::ios::binary) << contentOf(i);
            bytes_ += static_cast<std::int64_t>(contentOf(i).size());
        }
        QuarantineManifest manifest = manifestOf(kJob, kEntries);
        // The states manifestOf makes up do not describe the copies just planted, so the entries
        // go without one.
        for (QuarantineEntry& entry : manifest.entries) entry.atMove.reset();
        ASSERT_TRUE(writeQuarantineManifest(m_.os, manifest, kSmall));
        ASSERT_EQ(decodedFile("manifest.protected").parts, 8);
        // What an interrupted write leaves: another generation's part and a temporary file.
        plant(quarantineManifestPartName("0123456789abcdef", 2), blobOf(partName(2)));
        plant("manifest-0123456789abcdef.tmp", "half a write");
        // Listed only once it has not changed for a while.
        m_.os.advance(std::chrono::hours(1));
    }

    // Sum of the planted copies alone, 428 bytes for the 30 entries; manifest files are not in it,
    // and the inventory and the purge must report the same figure.
    std::int64_t bytes_ = 0;
    // The logger uses the machine of the base class and the app uses the logger, so the order of
    // these members matters: they are built from the top down and destroyed in reverse.
    Logger log_{m_.os, [](std::string_view) {}};
    App app_{m_.os, log_};
};

// The leftovers planted in SetUp must not show in the listing, neither as files nor as bytes, and
// must not keep the folder alive after the restore.
TEST_F(PartedJobTest, ListedWithWhatItHoldsAndRestoredWhole) {
    const QuarantineInventory inventory = app_.GetQuarantineJobs();
    ASSERT_EQ(inventory.jobs.size(), 1u) << (inventory.warnings.isEmpty() ? "" : inventory.warnings.items()[0]);
    EXPECT_EQ(inventory.jobs[0].id, kJob);
    EXPECT_EQ(inventory.jobs[0].entryCount, kEntries);
    EXPECT_EQ(inventory.jobs[0].totalFiles, kEntries);
    EXPECT_EQ(inventory.jobs[0].totalBytes, bytes_);
    EXPECT_EQ(inventory.totalBytes, bytes_);

    const auto restored = app_.RestoreQuarantine(kJob);
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_TRUE(restored->ok);
    for (int i = 0; i < kEntries; ++i) {
        std::ifstream in(m_.host(originalOf(i)), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that did not come back reads as an empty text, which equals no expected content,
        // so it fails here as well.
        EXPECT_EQ(content, contentOf(i)) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(m_.host(kJobDir)));
    EXPECT_TRUE(app_.GetQuarantineJobs().jobs.isEmpty());
}

// Entry 7 cannot go back because another file has its path. What follows checks that nothing but
// that entry stays on record and that the purge then accounts for it alone.
TEST_F(PartedJobTest, PartlyRestoredKeepsTheRestAndPurgedLeavesNothing) {
    // One original is in the way: its copy stays, the manifest is rewritten
    // with it alone, and the purge deletes it with every manifest file.
    m_.file(originalOf(7), 3);
    const auto restored = app_.RestoreQuarantine(kJob);
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_TRUE(restored->partial);
    const auto read = readQuarantineManifest(m_.os, kJob);
    ASSERT_TRUE(read) << read.error().text();
    ASSERT_EQ(read->manifest.entries.size(), 1u);
    EXPECT_EQ(read->manifest.entries[0].originalPath, originalOf(7));
    // One entry fits a single file, so the rewrite leaves no part, neither its own earlier ones
    // nor the planted one of another generation. The temporary file is not the writer's to remove.
    EXPECT_EQ(jobFiles(), (std::vector<std::string>{"manifest-0123456789abcdef.tmp", "manifest.protected"}));

    // Not even protected this time: the purge has to clear it away although it could not be opened
    // as a part.
    plant(quarantineManifestPartName("0123456789abcdef", 2), "leftover");
    const auto purged = app_.PurgeQuarantine(kJob);
    ASSERT_TRUE(purged) << purged.error().text();
    EXPECT_TRUE(purged->ok);
    // Just the one remaining copy, 16 bytes; the leftover and the manifest files do not count as
    // space freed.
    EXPECT_EQ(purged->freedBytes, static_cast<std::int64_t>(contentOf(7).size()));
    EXPECT_FALSE(std::filesystem::exists(m_.host(kJobDir)));
}

TEST_F(PartedJobTest, PurgedToNothing) {
    const auto purged = app_.PurgeQuarantine(kJob);
    ASSERT_TRUE(purged) << purged.error().text();
    EXPECT_TRUE(purged->ok);
    // Thirty stored copies. The eight manifest files and the two leftovers go with the folder but
    // are not reported as deleted files.
    EXPECT_EQ(purged->deletedFiles, kEntries);
    EXPECT_EQ(purged->freedBytes, bytes_);
    EXPECT_FALSE(std::filesystem::exists(m_.host(kJobDir)));
    EXPECT_TRUE(app_.GetQuarantineJobs().jobs.isEmpty());
}

}  // namespace
}  // namespace tidora
