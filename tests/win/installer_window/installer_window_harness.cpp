// Shows the installer window with a scripted install task, for the Xvfb test
// that clicks it and takes screenshots. Not shipped.
//
//   installer_window_harness.exe SCENARIO GATE-FOLDER [--auto-start] [--icon FILE] [--product NAME]
//
// Scenarios: complete, fail, burst, close, initials, layout. A task that has to wait
// for the test waits until GATE-FOLDER\release exists. Every step is printed
// on its own line so the test can follow along.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "installer/installer_view.h"
#include "installer/installer_window.h"
#include "os/win32/win32_os.h"
#include "os/win32/win32_text.h"

namespace tidora::installer {
// Defined with the window; not part of its header.
std::string productInitials(std::string_view name);
std::vector<std::string> textsOverflowing(int dpi, const view::ViewState& state, const package::Manifest& manifest,
                                          const std::string& installDir);
}  // namespace tidora::installer

namespace {

using namespace tidora;
using installer::InstallContext;
using installer::InstallReporter;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool waitForGate(const std::string& gate) {
    const auto release = os::win32::wide(gate + "\\release");
    if (!release) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::GetFileAttributesW(release->c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void progress(InstallReporter& reporter, int stage, int percent, const std::string& status) {
    say("task: progress " + std::to_string(stage) + " " + std::to_string(percent));
    reporter.progress(stage, percent, status);
}

installer::InstallTask scriptedTask(const std::string& scenario, const std::string& gate) {
    return [scenario, gate](InstallContext context, InstallReporter& reporter) {
        say("task: started in " + context.installDir);
        if (scenario == "complete") {
            progress(reporter, 0, 5, "Kurulum konumu denetleniyor...");
            progress(reporter, 1, 42, "Kopyalanıyor: ZenvoraTidora.exe (3,0 / 15,6 MB)");
            say("task: waiting");
            if (!waitForGate(gate)) say("task: gate timed out");
            reporter.completed("Zenvora Tidora başarıyla kuruldu.\r\n\r\nHedef klasör:\r\n" + context.installDir +
                               "\r\n\r\nUyarılar:\r\n- Masaüstü kısayolu oluşturulamadı\r\n- Başlat menüsü kısayolu "
                               "oluşturulamadı");
            say("task: completed");
        } else if (scenario == "fail") {
            progress(reporter, 1, 30, "Kopyalanıyor: Uninstall.exe");
            say("task: waiting");
            if (!waitForGate(gate)) say("task: gate timed out");
            reporter.failed("Kurulum tamamlanamadı.", "dosya yazılamadı: Erişim engellendi.");
            say("task: failed");
        } else if (scenario == "burst") {
            // Far more updates than the window thread can take one by one.
            for (int i = 0; i < 500; ++i) reporter.progress(1, 20 + i % 56, "Kopyalanıyor: parça " + std::to_string(i));
            reporter.failed("Kurulum tamamlanamadı.", "paket okunamadı: beklenmeyen veri sonu");
            say("task: burst of 500 then failed");
        } else if (scenario == "close") {
            progress(reporter, 0, 5, "Yönetici yetkisi isteniyor...");
            reporter.closeWindow();
            say("task: close requested");
            // Still running after the window is gone; the program must wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        } else if (scenario == "silent") {
            progress(reporter, 1, 50, "Dosyalar hazırlanıyor...");
        }
        say("task: returned");
    };
}

// Upper-casing by the system's tables, under general (not Turkish) rules.
int checkInitials() {
    const std::map<std::string, std::string> cases = {
        {"Zenvora Tidora", "ZT"},     {"tidora", "TI"},     {"", "ZV"},          {"   ", "ZV"},
        {"  zenvora   tidora  ", "ZT"}, {"istanbul", "IS"}, {"ılık su", "IS"},   {"çağ öncesi", "ÇÖ"},
        {"x", "X"},                   {"éclair", "ÉC"},     {"ß", "ß"},           {"\xF0\x90\x90\xA8z", "\xF0\x90\x90\x80Z"},
    };
    int failures = 0;
    for (const auto& [name, expected] : cases) {
        const std::string got = installer::productInitials(name);
        if (got != expected) {
            say("initials FAILED for \"" + name + "\": got \"" + got + "\", expected \"" + expected + "\"");
            ++failures;
        }
    }
    say(failures == 0 ? "initials: ok" : "initials: failed");
    return failures == 0 ? 0 : 1;
}

// Every state the window can be in, measured with the real fonts at 100 %
// and 150 %: a text that must be shown whole fits its box.
int checkLayout(const package::Manifest& manifest, const std::string& installDir) {
    using namespace installer::view;
    ViewState ready;
    ViewState refused;
    std::string dir = installDir;
    applyPickedFolder(refused, dir, "C:\\Windows", "Bu klasöre kurulum yapılamaz: sistem klasörü.");
    ViewState installing;
    startInstall(installing);
    applyUpdate(installing, progressUpdate(1, 42, "Kopyalanıyor: ZenvoraTidora.exe"));
    ViewState completed = installing;
    applyUpdate(completed, completionUpdate("Zenvora Tidora başarıyla kuruldu."));
    ViewState failed = installing;
    applyUpdate(failed, failureUpdate("Kurulum tamamlanamadı.", "dosya yazılamadı: Erişim engellendi."));
    const std::pair<const char*, ViewState> states[] = {
        {"ready", ready}, {"refused", refused}, {"installing", installing}, {"completed", completed},
        {"failed", failed},
    };
    int failures = 0;
    for (const int dpi : {96, 144}) {
        for (const auto& [name, state] : states) {
            for (const std::string& overflow : installer::textsOverflowing(dpi, state, manifest, installDir)) {
                say("layout FAILED at " + std::to_string(dpi) + " dpi, " + name + ": " + overflow);
                ++failures;
            }
        }
    }
    say(failures == 0 ? "layout: ok" : "layout: failed");
    return failures == 0 ? 0 : 1;
}

std::string profileFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "C:\\users\\Public";
    return os::win32::narrow(std::wstring_view(buffer, length));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(os::win32::narrow(argv[i]));
    if (args.size() < 2) {
        say("usage: installer_window_harness SCENARIO GATE-FOLDER [--auto-start] [--icon FILE] [--product NAME]");
        return 2;
    }
    const std::string scenario = args[0];
    if (scenario == "initials") return checkInitials();

    InstallContext context;
    context.exePath = "C:\\no-such-installer.exe";
    context.manifest.Schema = std::string(package::SchemaV1);
    context.manifest.Product.Name = "Zenvora Tidora";
    context.manifest.Product.Version = "1.0.0";
    context.manifest.Product.Publisher = "Zenvora";
    context.installDir = profileFolder() + "\\AppData\\Local\\Programs\\Zenvora Tidora";
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--auto-start") context.autoStart = true;
        if (args[i] == "--icon" && i + 1 < args.size()) context.exePath = args[++i];
        if (args[i] == "--product" && i + 1 < args.size()) context.manifest.Product.Name = args[++i];
    }

    if (scenario == "layout") return checkLayout(context.manifest, context.installDir);

    const os::Win32Os os;
    say("ui: showing " + scenario);
    const Status shown = installer::runInstallerUI(os, os, context, scriptedTask(scenario, args[1]));
    if (!shown) {
        say("ui: error " + shown.error().text());
        return 1;
    }
    say("ui: returned");
    return 0;
}
