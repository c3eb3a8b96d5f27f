/*
 * Runs walkFolder over a small tree on a fake machine and checks the order of its callbacks and
 * the reason it ended. The fixture plants the tree, and events() fills in recording callbacks,
 * walks from C:\T and returns what was seen as strings. Tests either compare that whole sequence
 * or supply their own callbacks to steer, stop or cancel the walk, then look at the outcome.
 */
#include "files/file_walk.h"

#include <gtest/gtest.h>

#include "fake_tree.h"

namespace tidora {
namespace {

using namespace std::chrono_literals;
using testing::FakeMachine;

// A tree with files and folders at several depths, a link to a folder outside
// and a link to a file outside.
class FileWalkTest : public ::testing::Test {
protected:
    FileWalkTest() {
        m_.file(R"(C:\T\b.txt)", 1);
        m_.file(R"(C:\T\a\z.txt)", 2);
        m_.file(R"(C:\T\a\sub\y.txt)", 3);
        m_.file(R"(C:\T\c\x.txt)", 4);
        m_.folder(R"(C:\T\d)");
        m_.file(R"(C:\Outside\secret.txt)", 5);
        m_.link(R"(C:\T\a\link)", R"(C:\Outside)");
        // Made directly because the link helper creates directory links, and this one points to a
        // file.
        std::filesystem::create_symlink(m_.host(R"(C:\Outside\secret.txt)"), m_.host(R"(C:\T\filelink.txt)"));
    }

    // The walk's events in order: "file <path>", "done <path>", "fail <path>".
    std::vector<std::string> events(WalkOptions options, WalkOutcome* outcome = nullptr) {
        std::vector<std::string> seen;
        // A test that sets its own onFile gets no "file" lines in the result. The options are a
        // copy, so the callbacks added here, which refer to the local list, never reach the
        // caller's object.
        if (!options.onFile) {
            options.onFile = [&](const WalkEntry& entry) {
                seen.push_back("file " + entry.path);
                return WalkStep::Continue;
            };
        }
        // Set without a check, so an onFolderDone given by a test would be replaced.
        options.onFolderDone = [&](const WalkFolderDone& folder) { seen.push_back("done " + folder.path); };
        if (!options.onFailure) {
            options.onFailure = [&](const WalkFailure& failure) {
                seen.push_back("fail " + failure.path + ": " + failure.error.text());
                return WalkStep::Continue;
            };
        }
        // The walk takes the opened root and its path separately. The root itself yields no "done"
        // event, as the expected lists show.
        auto root = m_.os.openDirectory(R"(C:\T)");
        EXPECT_TRUE(root);
        const WalkOutcome walked = walkFolder(**root, R"(C:\T)", options);
        if (outcome != nullptr) *outcome = walked;
        return seen;
    }

    // GoogleTest builds a new fixture for each test, so a denied folder or a moved clock does not
    // carry over into the next one.
    FakeMachine m_;
};

TEST_F(FileWalkTest, DescentOrdersAndLinkPolicies) {
    struct Case {
        const char* what;
        WalkDescent descent;
        WalkLinks links;
        std::vector<std::string> expected;
    };
    // Entries come in name order: a, b.txt, c, d, filelink.txt. At entry, a is walked to its end
    // before b.txt is reported, and a folder is done after its contents, even when empty like d.
    // After folder, b.txt and filelink.txt come before anything inside a or c, c comes before a,
    // and no folder is reported done.
    const Case cases[] = {
        {"at entry, links skipped", WalkDescent::AtEntry, WalkLinks::Skip,
         {R"(file C:\T\a\sub\y.txt)", R"(done C:\T\a\sub)", R"(file C:\T\a\z.txt)", R"(done C:\T\a)",
          R"(file C:\T\b.txt)", R"(file C:\T\c\x.txt)", R"(done C:\T\c)", R"(done C:\T\d)"}},
        {"at entry, links visited and never entered", WalkDescent::AtEntry, WalkLinks::Visit,
         {R"(file C:\T\a\link)", R"(file C:\T\a\sub\y.txt)", R"(done C:\T\a\sub)", R"(file C:\T\a\z.txt)",
          R"(done C:\T\a)", R"(file C:\T\b.txt)", R"(file C:\T\c\x.txt)", R"(done C:\T\c)", R"(done C:\T\d)",
          R"(file C:\T\filelink.txt)"}},
        // Every entry of a folder first; then its subfolders, the last opened first.
        {"after folder, links visited", WalkDescent::AfterFolder, WalkLinks::Visit,
         {R"(file C:\T\b.txt)", R"(file C:\T\filelink.txt)", R"(file C:\T\c\x.txt)", R"(file C:\T\a\link)",
          R"(file C:\T\a\z.txt)", R"(file C:\T\a\sub\y.txt)"}},
    };
    for (const Case& c : cases) {
        WalkOptions options;
        options.descent = c.descent;
        options.links = c.links;
        WalkOutcome outcome;
        EXPECT_EQ(events(options, &outcome), c.expected) << c.what;
        EXPECT_EQ(outcome.end, WalkEnd::Completed) << c.what;
        // Visited links count as files, even one that leads to a folder: the first case gives 4,
        // the other two 6.
        EXPECT_EQ(outcome.files, static_cast<std::int64_t>(std::count_if(
                                     c.expected.begin(), c.expected.end(),
                                     [](const std::string& e) { return e.starts_with("file"); })))
            << c.what;
    }
}

TEST_F(FileWalkTest, FolderCallbackAndListingDecideWhatIsEntered) {
    // A folder passed by is neither opened nor done; the caller can walk it
    // later on its own, as the pooled rule walk does with its deferred ones.
    std::vector<std::string> deferred;
    WalkOptions options;
    options.onFolder = [&](const WalkEntry& entry) {
        // Passing by a drops its whole subtree, so neither z.txt nor sub\y.txt shows up, and a
        // gets no "done" event.
        if (entry.name != "a") return WalkInto::Enter;
        deferred.push_back(entry.path);
        return WalkInto::Pass;
    };
    EXPECT_EQ(events(options), (std::vector<std::string>{R"(file C:\T\b.txt)", R"(file C:\T\c\x.txt)",
                                                         R"(done C:\T\c)", R"(done C:\T\d)"}));
    EXPECT_EQ(deferred, std::vector<std::string>{R"(C:\T\a)"});

    // Each folder is told once listed, with the subfolders it would enter
    // (never the link); a stop there comes before any entry of that folder.
    std::vector<std::string> listings;
    WalkOptions listed;
    listed.links = WalkLinks::Visit;
    // C:\T counts 3 subfolders (a, c, d) and C:\T\a counts 1 (sub). As a sorts before b.txt, its
    // listing comes before the first file, so stopping there leaves the event list empty.
    listed.onListed = [&](const WalkListing& listing) {
        listings.push_back(listing.path + " " + std::to_string(listing.subfolders));
        return listing.path == R"(C:\T\a)" ? WalkStep::Stop : WalkStep::Continue;
    };
    WalkOutcome outcome;
    EXPECT_TRUE(events(listed, &outcome).empty());
    EXPECT_EQ(outcome.end, WalkEnd::Stopped);
    EXPECT_EQ(listings, (std::vector<std::string>{R"(C:\T 3)", R"(C:\T\a 1)"}));
}

TEST_F(FileWalkTest, LimitsEndTheWalkOnceReached) {
    struct Case {
        const char* what;
        WalkLimits limits;
        std::chrono::seconds clockStepPerFile;
        WalkEnd end;
        std::size_t files;
    };
    // A cap that is met ends the walk as FileCap even if no file is left, so 4 of 4 is not
    // Completed, while a cap of 5 is never met. With the deadline at 15 s, files are reported at 0
    // s and 10 s; the clock then reads 20 s and the walk ends after two. A deadline equal to now
    // already counts as reached.
    const Case cases[] = {
        {"no limits", {}, 0s, WalkEnd::Completed, 4},
        {"two files at most", {.maxFiles = 2}, 0s, WalkEnd::FileCap, 2},
        {"cap reached by the last file", {.maxFiles = 4}, 0s, WalkEnd::FileCap, 4},
        {"cap beyond the tree", {.maxFiles = 5}, 0s, WalkEnd::Completed, 4},
        {"deadline 15 s away, 10 s a file", {.deadline = m_.os.now() + 15s, .clock = &m_.os}, 10s, WalkEnd::Deadline,
         2},
        {"deadline passed", {.deadline = m_.os.now(), .clock = &m_.os}, 0s, WalkEnd::Deadline, 0},
    };
    const os::TimePoint start = m_.os.now();
    for (const Case& c : cases) {
        // The deadlines above are relative to this start, and the 10 s case leaves the clock 20 s
        // ahead, so each case begins from the same moment.
        m_.os.setNow(start);
        std::size_t files = 0;
        WalkOptions options;
        options.limits = c.limits;
        // Moving the clock inside the callback makes each file seem to take that long. The local
        // count checks the outcome's own figure against the calls really made.
        options.onFile = [&](const WalkEntry&) {
            ++files;
            m_.os.advance(c.clockStepPerFile);
            return WalkStep::Continue;
        };
        WalkOutcome outcome;
        (void)events(options, &outcome);
        EXPECT_EQ(outcome.end, c.end) << c.what;
        EXPECT_EQ(files, c.files) << c.what;
        EXPECT_EQ(outcome.files, static_cast<std::int64_t>(c.files)) << c.what;
    }
}

TEST_F(FileWalkTest, FailuresCancellationAndStops) {
    // The denial lasts for the rest of this test, so every walk below meets the failure at a
    // before it reaches b.txt.
    m_.os.denyAccess(R"(C:\T\a)");
    // Passed by: the rest of the tree is still walked.
    EXPECT_EQ(events({}), (std::vector<std::string>{R"(fail C:\T\a: Permission denied)", R"(file C:\T\b.txt)",
                                                    R"(file C:\T\c\x.txt)", R"(done C:\T\c)", R"(done C:\T\d)"}));
    // Stopped by the failure callback.
    WalkOptions stopping;
    // Replacing the recording callback means no "fail" line is stored, and stopping at a, the
    // first entry, leaves the list empty.
    stopping.onFailure = [](const WalkFailure& failure) {
        EXPECT_EQ(failure.stage, WalkFailure::Stage::Open);
        EXPECT_EQ(failure.name, "a");
        EXPECT_NE(failure.parent, nullptr);
        return WalkStep::Stop;
    };
    WalkOutcome outcome;
    EXPECT_TRUE(events(stopping, &outcome).empty());
    EXPECT_EQ(outcome.end, WalkEnd::Stopped);

    // Cancelled at the next entry; stopped by the file callback at once.
    CancellationSource source;
    WalkOptions cancelled;
    cancelled.cancellation = source.token();
    int files = 0;
    // The callback cancels but still returns Continue, so only the token can end the walk. It must
    // be looked at before c\x.txt is reported, or the count would be 2.
    cancelled.onFile = [&](const WalkEntry&) {
        ++files;
        source.cancel();
        return WalkStep::Continue;
    };
    (void)events(cancelled, &outcome);
    EXPECT_EQ(outcome.end, WalkEnd::Cancelled);
    EXPECT_EQ(files, 1);
    WalkOptions stop;
    stop.onFile = [&](const WalkEntry&) { return WalkStep::Stop; };
    (void)events(stop, &outcome);
    EXPECT_EQ(outcome.end, WalkEnd::Stopped);
    // The file whose callback asks for the stop is still counted.
    EXPECT_EQ(outcome.files, 1);
}

}  // namespace
}  // namespace tidora
