#include <gtest/gtest.h>

#include <fstream>

#include "common/sha256.h"
#include "fake_tree.h"
#include "os/fake/fake_task_scheduler.h"
#include "package/manifest_json.h"
#include "uninstaller/uninstall_procedure.h"

namespace tidora {
namespace {

using testing::FakeMachine;

constexpr const char* kFolder = R"(C:\Users\Test\AppData\Local\Programs\Zenvora Tidora)";

class UninstallTest : public ::testing::Test {
protected:
    UninstallTest() {
        testing::setUserEnvironment(os, R"(C:\Users\Test)");
        os.setCurrentExecutablePath(std::string(kFolder) + R"(\Uninstall.exe)");
        record.Schema = std::string(package::SchemaV1);
        record.Product.Name = "Zenvora Tidora";
        record.Files = List<package::PayloadFile>::empty();
        regLog = machine.host(R"(C:\Windows\System32\reg.exe.log)");
        machine.script(R"(C:\Windows\System32\reg.exe)",
                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + regLog.string() + "'; done");
        machine.file(std::string(kFolder) + R"(\Uninstall.exe)", 100);
    }

    // Installs a file with its digest in the record.
    void installed(const std::string& rel, const std::string& content) {
        write(std::string(kFolder) + "\\" + rel, content);
        record.Files.push_back({rel, static_cast<std::int64_t>(content.size()), *sha256Hex(content)});
    }

    void write(const std::string& path, const std::string& content) {
        const auto host = machine.host(path);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << content;
    }

    void saveRecord() { write(std::string(kFolder) + R"(\zv-install.json)", *package::encodeManifestJson(record)); }

    Status runAnswering(int answer) {
        return uninstaller::run(roles, [&](const std::string& title, const std::string& text, unsigned flags) {
            boxes.push_back(title + "|" + text + "|" + std::to_string(flags));
            return answer;
        });
    }

    bool exists(const std::string& rel) const { return machine.exists(std::string(kFolder) + "\\" + rel); }

    FakeMachine machine;
    os::FakeOs& os = machine.os;
    const uninstaller::UninstallRoles roles{.fs = os, .environment = os, .folders = os, .processes = os};
    package::Manifest record;
    std::filesystem::path regLog;
    std::vector<std::string> boxes;
};

TEST_F(UninstallTest, RemovesUnchangedFilesAndKeepsChangedAndForeignOnes) {
    installed("ZenvoraTidora.exe", "program");
    installed(R"(lib\deep\a.dll)", "library");
    installed("lib/kept.dll", "original");
    installed("upper.dat", "upper");
    record.Files.mutableItems().back().SHA256 = *sha256Hex("upper");
    for (char& c : record.Files.mutableItems().back().SHA256) c = static_cast<char>(std::toupper(c));
    installed("blank.dat", "blank");
    record.Files.mutableItems().back().SHA256 = " ";
    record.Files.push_back({"../outside.txt", 1, *sha256Hex("outside")});
    record.Files.push_back({R"(C:\Users\Test\abs.txt)", 1, *sha256Hex("abs")});
    write(R"(C:\Users\Test\AppData\Local\Programs\outside.txt)", "outside");
    write(R"(C:\Users\Test\abs.txt)", "abs");
    write(std::string(kFolder) + R"(\lib\kept.dll)", "changed by the user");
    write(std::string(kFolder) + R"(\notes.txt)", "user file");
    saveRecord();
    machine.file(R"(C:\Users\Test\Desktop\Zenvora Tidora.lnk)", 1);
    machine.file(R"(C:\Users\Test\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Zenvora Tidora\Zenvora Tidora.lnk)", 1);

    ASSERT_TRUE(runAnswering(uninstaller::kAnswerYes));

    EXPECT_EQ(boxes, (std::vector<std::string>{"Zenvora Tidora|Zenvora Tidora kaldırılacak.\n\nDevam edilsin mi?|52",
                                               "Zenvora Tidora|Kaldırma tamamlandı.|64"}));
    EXPECT_FALSE(exists("ZenvoraTidora.exe"));
    EXPECT_FALSE(exists(R"(lib\deep)"));
    EXPECT_TRUE(exists(R"(lib\kept.dll)"));
    EXPECT_FALSE(exists("upper.dat"));
    EXPECT_TRUE(exists("blank.dat"));
    EXPECT_TRUE(exists("notes.txt"));
    EXPECT_FALSE(exists("zv-install.json"));
    EXPECT_FALSE(exists("Uninstall.exe"));  // the fake can remove a running program; Windows cannot
    EXPECT_TRUE(machine.exists(R"(C:\Users\Test\AppData\Local\Programs\outside.txt)"));
    EXPECT_TRUE(machine.exists(R"(C:\Users\Test\abs.txt)"));
    EXPECT_FALSE(machine.exists(R"(C:\Users\Test\Desktop\Zenvora Tidora.lnk)"));
    EXPECT_FALSE(machine.exists(R"(C:\Users\Test\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Zenvora Tidora)"));

    std::ifstream log(regLog);
    std::string reg((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(reg, "delete\nHKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zenvora Tidora\n/f\n");

    const auto started = os.startedProcesses();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].executable, R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)");
    EXPECT_EQ(started[0].window, os::ProcessWindow::Hidden);
    EXPECT_EQ(started[0].arguments,
              (std::vector<std::string>{
                  "-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command",
                  "Wait-Process -Id 4242 -ErrorAction SilentlyContinue; Remove-Item -LiteralPath "
                  "'C:\\Users\\Test\\AppData\\Local\\Programs\\Zenvora Tidora\\Uninstall.exe' -Force -ErrorAction "
                  "SilentlyContinue; Remove-Item -LiteralPath 'C:\\Users\\Test\\AppData\\Local\\Programs\\Zenvora "
                  "Tidora' -Force -ErrorAction SilentlyContinue"}));
}

TEST_F(UninstallTest, AnsweringNoChangesNothing) {
    installed("ZenvoraTidora.exe", "program");
    saveRecord();
    machine.file(R"(C:\Users\Test\Desktop\Zenvora Tidora.lnk)", 1);
    ASSERT_TRUE(runAnswering(7));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(exists("ZenvoraTidora.exe"));
    EXPECT_TRUE(exists("zv-install.json"));
    EXPECT_TRUE(machine.exists(R"(C:\Users\Test\Desktop\Zenvora Tidora.lnk)"));
    EXPECT_FALSE(std::filesystem::exists(regLog));
    EXPECT_TRUE(os.startedProcesses().empty());
}

// The cleaner's scheduled clean task goes with the installation, also when
// the Task Scheduler has none (a schedule never turned on), and stays when
// the user answers No.
TEST_F(UninstallTest, TheScheduledTaskGoesWithTheInstallation) {
    struct Case {
        const char* name;
        int answer;
        bool registered;
        bool taskLeft;
        std::size_t deletions;
    };
    const Case cases[] = {
        {"yes, a task", uninstaller::kAnswerYes, true, false, 1},
        {"yes, no task", uninstaller::kAnswerYes, false, false, 1},
        {"no", 7, true, true, 0},
    };
    installed("ZenvoraTidora.exe", "program");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveRecord();
        os::FakeTaskScheduler tasks;
        if (c.registered) ASSERT_TRUE(tasks.registerTask("\\ZenvoraTidora", "Zamanlanmış Temizlik", "<Task />"));
        const uninstaller::UninstallRoles withTasks{
            .fs = os, .environment = os, .folders = os, .processes = os, .tasks = &tasks};
        ASSERT_TRUE(uninstaller::run(withTasks, [&](const std::string&, const std::string&, unsigned) { return c.answer; }));
        EXPECT_EQ(tasks.task("\\ZenvoraTidora", "Zamanlanmış Temizlik").has_value(), c.taskLeft);
        const auto calls = tasks.calls();
        EXPECT_EQ(static_cast<std::size_t>(std::count(calls.begin(), calls.end(),
                                                       os::FakeTaskScheduler::Call{"delete", "\\ZenvoraTidora",
                                                                                   "Zamanlanmış Temizlik"})),
                  c.deletions);
    }
}

TEST_F(UninstallTest, RefusalsBeforeAnythingIsAsked) {
    // No record.
    auto refused = runAnswering(uninstaller::kAnswerYes);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("kurulum kaydı okunamadı: ")) << refused.error().text();

    write(std::string(kFolder) + R"(\zv-install.json)", R"({"product": {"name": 5}})");
    refused = runAnswering(uninstaller::kAnswerYes);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("kurulum kaydı geçersiz: ")) << refused.error().text();

    // A blank name would delete every per-user uninstall entry.
    record.Product.Name = " ";
    installed("ZenvoraTidora.exe", "program");
    saveRecord();
    refused = runAnswering(uninstaller::kAnswerYes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "kurulum kaydı geçersiz: ürün adı boş");

    // An uninstaller directly in Program Files.
    record.Product.Name = "Zenvora Tidora";
    os.setCurrentExecutablePath(std::string(R"(C:\Program Files\Uninstall.exe)"));
    write(R"(C:\Program Files\zv-install.json)", *package::encodeManifestJson(record));
    refused = runAnswering(uninstaller::kAnswerYes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), R"(bu klasöre doğrudan kurulum güvenli değil: C:\Program Files)");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(exists("ZenvoraTidora.exe"));
}

TEST_F(UninstallTest, EmptyParentsAreRemovedUpToTheRootOnly) {
    machine.folder(std::string(kFolder) + R"(\a\b\c)");
    machine.file(std::string(kFolder) + R"(\a\keep.txt)", 1);
    uninstaller::removeEmptyParents(os, std::string(kFolder) + R"(\a\b\c)", kFolder);
    EXPECT_FALSE(exists(R"(a\b)"));
    EXPECT_TRUE(exists(R"(a\keep.txt)"));
    machine.folder(std::string(kFolder) + R"(\x)");
    uninstaller::removeEmptyParents(os, std::string(kFolder) + R"(\x)", std::string(kFolder) + "\\");
    EXPECT_FALSE(exists("x"));
    EXPECT_TRUE(machine.exists(kFolder));
}

TEST_F(UninstallTest, LockedFilesStayAndTheRunStillCompletes) {
    installed("ZenvoraTidora.exe", "program");
    saveRecord();
    os.lockFile(std::string(kFolder) + R"(\ZenvoraTidora.exe)");
    ASSERT_TRUE(runAnswering(uninstaller::kAnswerYes));
    EXPECT_EQ(boxes.back(), "Zenvora Tidora|Kaldırma tamamlandı.|64");
}

}  // namespace
}  // namespace tidora
