#include <gtest/gtest.h>

#include "fake_tree.h"
#include "window/browser_search.h"

namespace tidora::window {
namespace {

using os::RegistryRoot;

constexpr const char* kEdge = R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)";
constexpr const char* kChrome = R"(C:\Program Files\Google\Chrome\Application\chrome.exe)";
constexpr const char* kChromium = R"(C:\Users\Test\AppData\Local\Chromium\Application\chrome.exe)";
constexpr const char* kAppPaths = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";

class BrowserSearch : public ::testing::Test {
protected:
    BrowserSearch() { testing::setUserEnvironment(m_.os, R"(C:\Users\Test)"); }

    std::optional<std::string> found() const { return findChromiumBrowser(m_.os, m_.os, m_.os); }
    void registered(RegistryRoot root, const std::string& executable, std::string path) {
        m_.os.setRegistryValues(root, kAppPaths + executable, {{"", std::move(path)}, {"Path", R"(C:\elsewhere)"}});
    }

    testing::FakeMachine m_;
};

TEST_F(BrowserSearch, EdgeThenChromeThenChromiumWhereverFound) {
    EXPECT_EQ(found(), std::nullopt);
    m_.file(kChromium, 10);
    EXPECT_EQ(found(), kChromium);
    m_.file(kChrome, 10);
    EXPECT_EQ(found(), kChrome);
    m_.file(kEdge, 10);
    EXPECT_EQ(found(), kEdge);
}

TEST_F(BrowserSearch, AppPathsFirstPerUserThenPerMachineQuotesRemoved) {
    const std::string userEdge = R"(C:\Users\Test\Apps\Edge\msedge.exe)";
    const std::string machineEdge = R"(C:\Apps\Edge\msedge.exe)";
    m_.file(kEdge, 10);
    m_.file(machineEdge, 10);
    registered(RegistryRoot::LocalMachine, "msedge.exe", machineEdge);
    EXPECT_EQ(found(), machineEdge);
    m_.file(userEdge, 10);
    registered(RegistryRoot::CurrentUser, "msedge.exe", "\"" + userEdge + "\"");
    EXPECT_EQ(found(), userEdge);
}

TEST_F(BrowserSearch, StaleEntriesAndFoldersAreSkipped) {
    registered(RegistryRoot::CurrentUser, "msedge.exe", R"(C:\gone\msedge.exe)");
    m_.folder(kEdge);  // a folder of that name is no program
    m_.file(kChrome, 10);
    EXPECT_EQ(found(), kChrome);
}

TEST_F(BrowserSearch, TheEnvironmentNamesTheBrowserInstead) {
    m_.file(kEdge, 10);
    m_.os.setEnvironmentVariable("TIDORA_BROWSER", "print");
    EXPECT_EQ(found(), "print");
    m_.os.setEnvironmentVariable("TIDORA_BROWSER", "");
    EXPECT_EQ(found(), kEdge);
}

}  // namespace
}  // namespace tidora::window
