#include "catalog/target_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidora {
namespace {

CleanRule ruleWith(std::string name, std::vector<std::string> paths) {
    CleanRule rule;
    rule.key = "rule";
    rule.name = std::move(name);
    rule.paths = List<std::string>(std::move(paths));
    return rule;
}

// The fault: one rule listed once per target showed the same name on every
// row ("Google Chrome Cache" three times for one profile).
TEST(TargetNames, RowsOfOneRuleCanBeToldApart) {
    const std::string chrome = R"(C:\Users\A\AppData\Local\Google\Chrome\User Data)";
    const CleanRule browser = ruleWith("Google Chrome önbelleği", {chrome + R"(\Default\Cache)",
                                                                   chrome + R"(\Default\Code Cache)",
                                                                   chrome + R"(\Profile 2\GPUCache)"});
    const std::string profile = R"(C:\Users\A\AppData\Local\Mozilla\Firefox\Profiles\x7.default-release)";
    const CleanRule firefox =
        ruleWith("Firefox önbelleği (default-release profili)", {profile + R"(\cache2)", profile + R"(\startupCache)"});
    const std::string discord = R"(C:\Users\A\AppData\Roaming\discord)";
    const CleanRule app = ruleWith("Discord önbelleği", {discord + R"(\Cache)", discord + R"(\Code Cache)"});
    const CleanRule single = ruleWith("Kullanıcı geçici dosyaları", {R"(C:\Users\A\AppData\Local\Temp)"});
    const CleanRule unknownKinds = ruleWith("JetBrains IDE önbelleği", {R"(C:\J\PyCharm2024.1\caches)", R"(C:\J\Rider\caches)"});
    const CleanRule oneFolder = ruleWith("Spotify depolama önbelleği", {chrome + R"(\Default\Cache)"});

    struct Case {
        const CleanRule& rule;
        std::string path;
        const char* expected;
    };
    const Case cases[] = {
        {browser, chrome + R"(\Default\Cache)", "Google Chrome önbelleği · Default · sayfa önbelleği"},
        {browser, chrome + R"(\Default\Code Cache)", "Google Chrome önbelleği · Default · kod önbelleği"},
        {browser, chrome + R"(\Profile 2\GPUCache)", "Google Chrome önbelleği · Profile 2 · GPU önbelleği"},
        {firefox, profile + R"(\cache2)", "Firefox önbelleği (default-release profili) · sayfa önbelleği"},
        {firefox, profile + R"(\startupCache)", "Firefox önbelleği (default-release profili) · başlangıç önbelleği"},
        // An app's folders are no browser profile: the kind alone.
        {app, discord + R"(\Code Cache)", "Discord önbelleği · kod önbelleği"},
        {single, R"(C:\Users\A\AppData\Local\Temp)", "Kullanıcı geçici dosyaları"},
        {unknownKinds, R"(C:\J\Rider\caches)", "JetBrains IDE önbelleği"},
        // One target needs nothing to tell it from another.
        {oneFolder, chrome + R"(\Default\Cache)", "Spotify depolama önbelleği"},
    };
    for (const Case& c : cases) EXPECT_EQ(targetDisplayName(c.rule, c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace tidora
