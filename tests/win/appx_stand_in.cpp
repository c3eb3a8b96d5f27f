// Stands in for powershell.exe in the package query's tests, and for any
// program that should merely run for a while (copied as Code.exe). What it
// does comes from TIDORA_APPX_STAND_IN:
//   json   checks that it got the query's arguments and prints two packages
//   sleep  sleeps for 60 seconds (TIDORA_STAND_IN_SLEEP_SECONDS), then prints
//          an empty array
//   flood  prints 20 MiB of blanks and an empty array
//   fail   says why on standard error and exits with 1
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* mode = std::getenv("TIDORA_APPX_STAND_IN");
    const std::string what = mode ? mode : "sleep";
    if (what == "json") {
        const char* expected[] = {"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"};
        if (argc != 8) {
            std::fprintf(stderr, "stand-in: %d arguments", argc - 1);
            return 2;
        }
        for (int i = 0; i < 6; ++i) {
            if (std::strcmp(argv[i + 1], expected[i]) != 0) {
                std::fprintf(stderr, "stand-in: argument %d is %s", i + 1, argv[i + 1]);
                return 2;
            }
        }
        if (std::strncmp(argv[7], "$ErrorActionPreference='Stop';", 30) != 0) {
            std::fprintf(stderr, "stand-in: script %s", argv[7]);
            return 2;
        }
        std::printf("%s", R"([{"Name":"Microsoft.WindowsTerminal","Publisher":"CN=Microsoft Corporation",)"
                          R"("PackageFamilyName":"Microsoft.WindowsTerminal_8wekyb3d8bbwe",)"
                          R"("InstallLocation":"C:\\Program Files\\WindowsApps\\Terminal","Version":"1.18.0.0"},)"
                          R"({"Name":"NoFamily","PackageFamilyName":""}])");
        return 0;
    }
    if (what == "flood") {
        static char block[1 << 20];
        std::memset(block, ' ', sizeof block);
        for (int i = 0; i < 20; ++i) std::fwrite(block, 1, sizeof block, stdout);
        std::printf("[]");
        return 0;
    }
    if (what == "fail") {
        std::fprintf(stderr, "  Get-AppxPackage : The service cannot be started.  \r\n");
        return 1;
    }
    const char* seconds = std::getenv("TIDORA_STAND_IN_SLEEP_SECONDS");
    ::Sleep(1000 * static_cast<DWORD>(seconds ? std::atoi(seconds) : 60));
    std::printf("[]");
    return 0;
}
