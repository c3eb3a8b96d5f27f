// Plays the user for the setup programs under Wine:
//   window_poke close <title> <seconds>
//     posts WM_CLOSE to the top-level window with that title until it is gone
//     (the installer ignores it while installing);
//   window_poke answer <title> <button id> [<button id> ...]
//     presses the buttons of the message boxes with that title, one box per id;
//   window_poke read <title> <button id>
//     prints the text of the message box with that title (UTF-8, one line),
//     then presses the button.
// Exits 0 when done, 1 on timeout.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

std::wstring wide(const char* text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
    out.resize(static_cast<std::size_t>(length > 0 ? length - 1 : 0));
    return out;
}

constexpr DWORD kStepMillis = 250;
constexpr int kAnswerTimeoutSteps = 240;  // 60 s per box

// The windows found here belong to the program under test: borrowed, never
// destroyed by this one.
int closeWindow(const std::wstring& title, int seconds) {
    for (int step = 0; step < seconds * 4; ++step) {
        const HWND window = ::FindWindowW(nullptr, title.c_str());
        if (window == nullptr) return 0;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        ::Sleep(kStepMillis);
    }
    std::fprintf(stderr, "window still open\n");
    return 1;
}

std::string utf8(const std::wstring& text) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(bytes) - 1);
    return out;
}

// The message box's text: its static control has the id 0xFFFF.
void printText(HWND box) {
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
    std::printf("%s\n", utf8(text).c_str());
    std::fflush(stdout);
}

int answer(const std::wstring& title, int buttonId, bool print = false) {
    for (int step = 0; step < kAnswerTimeoutSteps; ++step) {
        const HWND box = ::FindWindowW(L"#32770", title.c_str());
        if (box != nullptr) {
            if (print) printText(box);
            const HWND button = ::GetDlgItem(box, buttonId);
            if (button != nullptr) {
                ::SendMessageW(button, BM_CLICK, 0, 0);
            } else {
                ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
            }
            // Wait for this box to go before looking for the next one.
            for (int wait = 0; wait < kAnswerTimeoutSteps && ::IsWindow(box); ++wait) ::Sleep(kStepMillis);
            return 0;
        }
        ::Sleep(kStepMillis);
    }
    std::fprintf(stderr, "no message box appeared\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "close") return closeWindow(wide(argv[2]), std::atoi(argv[3]));
    if (argc >= 4 && std::string(argv[1]) == "answer") {
        for (int i = 3; i < argc; ++i) {
            if (answer(wide(argv[2]), std::atoi(argv[i])) != 0) return 1;
        }
        return 0;
    }
    if (argc >= 4 && std::string(argv[1]) == "read") return answer(wide(argv[2]), std::atoi(argv[3]), true);
    std::fprintf(stderr,
                 "usage: window_poke close <title> <seconds> | answer <title> <button id>... | "
                 "read <title> <button id>\n");
    return 2;
}
