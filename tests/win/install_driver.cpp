// Runs the install task of a built installer without its window and prints
// every report, so that a test can read the progress and the final texts:
//   install_driver <Installer.exe> [installer arguments...]
#include <cstdio>
#include <string>
#include <vector>

#include "installer/install_procedure.h"
#include "os/win32/win32_os.h"
#include "package/appended_package.h"

namespace {

using namespace tidora;


struct PrintingReporter final : installer::InstallReporter {
    void progress(int stage, int percent, const std::string& status) override {
        std::printf("progress %d %d %s\n", stage, percent, status.c_str());
    }
    void failed(const std::string& status, const std::string& detail) override {
        std::printf("failed %s\n%s\n", status.c_str(), detail.c_str());
    }
    void completed(const std::string& detail) override { std::printf("completed\n%s\n", detail.c_str()); }
    void closeWindow() override { std::printf("close\n"); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: install_driver <Installer.exe> [arguments...]\n");
        return 2;
    }
    const os::Win32Os system;
    const installer::InstallRoles roles{
        .fs = system, .environment = system, .folders = system, .processes = system, .clock = system};
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto appended = package::readAppendedPackage(system, argv[1]);
    if (!appended) {
        std::printf("error %s\n", appended.error().text().c_str());
        return 1;
    }
    auto manifest = package::decodeManifest(appended->bytes);
    if (!manifest) {
        std::printf("error %s\n", manifest.error().text().c_str());
        return 1;
    }
    installer::InstallContext context;
    context.exePath = argv[1];
    context.manifest = std::move(*manifest);
    context.packageBytes = std::make_shared<const std::string>(std::move(appended->bytes));
    const std::string dir = installer::commandLineValue(arguments, "--install-dir");
    context.installDir = dir.empty() ? installer::expandInstallDir(system, context.manifest.Install.DefaultDir,
                                                                   context.manifest)
                                     : dir;
    PrintingReporter reporter;
    installer::runInstallTask(roles, std::move(context), reporter);
    std::fflush(stdout);
    return 0;
}
