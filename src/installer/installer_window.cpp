#include "installer/installer_window.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "installer/installer_view.h"
#include "installguard/installguard.h"
#include "os/win32/owned_handle.h"
#include "os/win32/win32_text.h"

namespace tidora::installer {

// Also reached from the window test harness, which checks the upper-casing
// against the system's tables.
std::string productInitials(std::string_view name);
// Reached from the window test harness only: every text of `state` that is
// not elided by design and does not fit its box, measured with the window's
// own fonts made for `dpi`, one line each.
std::vector<std::string> textsOverflowing(int dpi, const view::ViewState& state, const package::Manifest& manifest,
                                          const std::string& installDir);

namespace {

constexpr UINT kUpdateMessage = WM_APP + 1;
static_assert(kUpdateMessage == 0x8001);
constexpr DWORD kWindowStyle = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
static_assert(kWindowStyle == 0x800A0000);
static_assert(view::kFormatSingle == DT_SINGLELINE);
static_assert(view::kFormatCentered == (DT_CENTER | DT_VCENTER | DT_SINGLELINE));
static_assert(view::kFormatSingleEllipsis == (DT_SINGLELINE | DT_END_ELLIPSIS));
static_assert(view::kFormatWrapEllipsis == (DT_WORDBREAK | DT_END_ELLIPSIS));
static_assert(view::kFormatSingleRight == (DT_SINGLELINE | DT_RIGHT));
static_assert(view::kFormatSingleCentered == (DT_SINGLELINE | DT_CENTER));
static_assert(view::kFormatWrap == DT_WORDBREAK);
static_assert((BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE) == 0x41);

constexpr int kCommandInstall = 1001;
constexpr int kCommandClose = 1002;
constexpr int kCommandLocation = 1003;

COLORREF colorRef(view::Rgb rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Painted text never fails to convert: a stray byte shows as U+FFFD instead of
// blanking the whole line.
std::wstring drawable(std::string_view utf8) {
    std::string repaired;
    repaired.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = utf::decodeNext(utf8, pos);
        utf::appendUtf8(repaired, c >= utf::kInvalidBase || c == 0 ? U'\uFFFD' : c);
    }
    return os::win32::wide(repaired).value_or(std::wstring());
}

using Font = os::win32::OwnedGdiObject<HFONT>;
using Fonts = Font[4];  // indexed by view::Font: ui, title, small, mono
using Icon = os::win32::OwnedIcon;

// The layout is given in 96-DPI pixels; the window is drawn in the system's
// pixels, so that it stays sharp at 150 % and its fonts keep their proportions
// to the boxes around them.
struct Scale {
    int dpi = 96;
    int px(int layout) const { return ::MulDiv(layout, dpi, 96); }
    int layoutPx(int device) const { return ::MulDiv(device, 96, dpi); }
    view::Rect of(const view::Rect& r) const { return {px(r.left), px(r.top), px(r.right), px(r.bottom)}; }
};

// The DPI the system draws at, as this (DPI-aware) process sees it.
int systemDpi() {
    const os::win32::OwnedMemoryDc dc(::CreateCompatibleDC(nullptr));
    const int dpi = dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSX) : 96;
    return dpi > 0 ? dpi : 96;
}

// The new dialog style of the folder picker needs COM on this thread; a
// thread that already runs COM in another mode keeps it.
class ComScope {
public:
    ComScope() : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialized_) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialized_;
};

// The painting helpers borrow the device context. A brush or pen they make is
// selected out again before its owner deletes it.
void fillRect(HDC dc, const view::Rect& r, view::Rgb colour) {
    const os::win32::OwnedGdiObject<HBRUSH> brush(::CreateSolidBrush(colorRef(colour)));
    const RECT rect{r.left, r.top, r.right, r.bottom};
    ::FillRect(dc, &rect, brush.get());
}

template <class Shape>
void fillShape(HDC dc, view::Rgb colour, Shape shape) {
    const os::win32::OwnedGdiObject<HBRUSH> brush(::CreateSolidBrush(colorRef(colour)));
    const HGDIOBJ oldBrush = ::SelectObject(dc, brush.get());  // borrowed, the DC's own
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));  // borrowed, the DC's own
    shape();
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}

void fillRoundRect(HDC dc, const view::Rect& r, int corner, view::Rgb colour) {
    fillShape(dc, colour, [&] { ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner); });
}

void fillEllipse(HDC dc, const view::Rect& r, view::Rgb colour) {
    fillShape(dc, colour, [&] { ::Ellipse(dc, r.left, r.top, r.right, r.bottom); });
}

void drawLine(HDC dc, int x1, int y1, int x2, int y2, view::Rgb colour, int width) {
    const os::win32::OwnedGdiObject<HPEN> pen(::CreatePen(PS_SOLID, width, colorRef(colour)));
    const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());  // borrowed, the DC's own
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
    ::SelectObject(dc, oldPen);
}

// `font` is borrowed from the window's fonts.
void drawText(HDC dc, std::string_view text, const view::Rect& r, view::Rgb colour, HFONT font, unsigned format) {
    std::wstring wideText = drawable(text);
    RECT rect{r.left, r.top, r.right, r.bottom};
    const HGDIOBJ oldFont = ::SelectObject(dc, font);  // borrowed, the DC's own
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colorRef(colour));
    ::DrawTextW(dc, wideText.data(), static_cast<int>(wideText.size()), &rect, format);
    ::SelectObject(dc, oldFont);
}

Font createUIFont(int height, int weight) {
    return Font(::CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
}

void createFonts(Fonts& fonts, const Scale& scale) {
    for (const view::Font font : {view::Font::Ui, view::Font::Title, view::Font::Small, view::Font::Mono}) {
        const view::FontLook look = view::fontLook(font);
        fonts[static_cast<int>(font)] = createUIFont(scale.px(look.height), look.weight);
    }
}

// Measures with the fonts the window paints with; the DC and fonts are
// borrowed. Widths are rounded up, so a text measured to fit does fit.
class GdiMeter final : public view::TextMeter {
public:
    GdiMeter(HDC dc, const Fonts& fonts, Scale scale) : dc_(dc), fonts_(fonts), scale_(scale) {}

    int width(std::string_view text, view::Font font) const override {
        const std::wstring wideText = drawable(text);
        const HGDIOBJ oldFont = ::SelectObject(dc_, fonts_[static_cast<int>(font)].get());  // borrowed, the DC's own
        SIZE size{};
        const BOOL measured =
            ::GetTextExtentPoint32W(dc_, wideText.c_str(), static_cast<int>(wideText.size()), &size);
        ::SelectObject(dc_, oldFont);
        // Unmeasurable counts as too wide for any box: boxes then grow.
        if (!measured) return view::kWindowWidth;
        return (static_cast<int>(size.cx) * 96 + scale_.dpi - 1) / scale_.dpi;
    }

private:
    HDC dc_;
    const Fonts& fonts_;
    Scale scale_;
};

view::Layout measuredLayout(const Fonts& fonts, const Scale& scale) {
    const os::win32::OwnedMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return {};
    return view::layOut(GdiMeter(dc.get(), fonts, scale));
}

// Empty when the dialog was cancelled. `owner` is borrowed.
Result<std::string> browseFolder(HWND owner, std::string_view title) {
    const ComScope com;
    const std::wstring wideTitle = drawable(title);
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = nullptr;
    const os::win32::OwnedCoTaskMemory<PIDLIST_ABSOLUTE> list(::SHBrowseForFolderW(&info));
    if (!list) return std::string();
    wchar_t path[MAX_PATH] = {};
    if (!::SHGetPathFromIDListW(list.get(), path)) return fail("seçilen klasörün yolu alınamadı");
    return os::win32::narrow(path);
}

// Borrows the device context, the fonts and the logo for one paint, and
// turns layout pixels into the device's.
class GdiCanvas final : public view::Canvas {
public:
    GdiCanvas(HDC dc, const Fonts& fonts, HICON logo, Scale scale)
        : dc_(dc), fonts_(fonts), logo_(logo), scale_(scale) {}

    void fillRect(const view::Rect& rect, view::Rgb colour) override {
        installer::fillRect(dc_, scale_.of(rect), colour);
    }
    void fillRoundRect(const view::Rect& rect, int corner, view::Rgb colour) override {
        installer::fillRoundRect(dc_, scale_.of(rect), scale_.px(corner), colour);
    }
    void fillEllipse(const view::Rect& rect, view::Rgb colour) override {
        installer::fillEllipse(dc_, scale_.of(rect), colour);
    }
    void drawLine(int x1, int y1, int x2, int y2, view::Rgb colour, int width) override {
        installer::drawLine(dc_, scale_.px(x1), scale_.px(y1), scale_.px(x2), scale_.px(y2), colour,
                            scale_.px(width));
    }
    void drawText(std::string_view text, const view::Rect& rect, view::Rgb colour, view::Font font,
                  unsigned format) override {
        installer::drawText(dc_, text, scale_.of(rect), colour, fonts_[static_cast<int>(font)].get(), format);
    }
    void drawIcon(int x, int y, int size) override {
        if (logo_ != nullptr) {
            ::DrawIconEx(dc_, scale_.px(x), scale_.px(y), logo_, scale_.px(size), scale_.px(size), 0, nullptr,
                         DI_NORMAL);
        }
    }

private:
    HDC dc_;
    const Fonts& fonts_;
    HICON logo_;
    Scale scale_;
};

// Paints nothing; measures every text that must be shown whole against the
// box it is given, as DrawTextW would lay it out there.
class FitCheckCanvas final : public view::Canvas {
public:
    FitCheckCanvas(HDC dc, const Fonts& fonts, Scale scale) : dc_(dc), fonts_(fonts), scale_(scale) {}

    std::vector<std::string> overflows;

    void fillRect(const view::Rect&, view::Rgb) override {}
    void fillRoundRect(const view::Rect&, int, view::Rgb) override {}
    void fillEllipse(const view::Rect&, view::Rgb) override {}
    void drawLine(int, int, int, int, view::Rgb, int) override {}
    void drawIcon(int, int, int) override {}
    void drawText(std::string_view text, const view::Rect& rect, view::Rgb, view::Font font,
                  unsigned format) override {
        if ((format & DT_END_ELLIPSIS) != 0) return;  // elided on purpose: names, paths, task texts
        std::wstring wideText = drawable(text);
        const view::Rect box = scale_.of(rect);
        RECT needed{0, 0, box.right - box.left, 0};
        const HGDIOBJ oldFont = ::SelectObject(dc_, fonts_[static_cast<int>(font)].get());  // borrowed
        // Vertical centring only moves the line; measured without it, the
        // height is the line's own.
        ::DrawTextW(dc_, wideText.data(), static_cast<int>(wideText.size()), &needed,
                    (format & ~static_cast<unsigned>(DT_VCENTER)) | DT_CALCRECT);
        ::SelectObject(dc_, oldFont);
        const int width = needed.right - needed.left;
        const int height = needed.bottom - needed.top;
        if (width <= box.right - box.left && height <= box.bottom - box.top) return;
        overflows.push_back("\"" + std::string(text) + "\" needs " + std::to_string(width) + "x" +
                            std::to_string(height) + " in " + std::to_string(box.right - box.left) + "x" +
                            std::to_string(box.bottom - box.top) + " at " + std::to_string(rect.left) + "," +
                            std::to_string(rect.top));
    }

private:
    HDC dc_;
    const Fonts& fonts_;
    Scale scale_;
};

class InstallerUI;
// The one window state of the process, for the window procedure. Set before
// the window exists, because the procedure runs during CreateWindowExW.
InstallerUI* g_installerUI = nullptr;

// The window is also the install task's reporter: every call may come from
// the task's thread and only touches the mailbox and posts a message.
class InstallerUI final : public InstallReporter {
public:
    InstallerUI(const os::FileSystem& fs, const os::Environment& environment, InstallContext context,
                InstallTask task)
        : ctx(std::move(context)), fs_(fs), environment_(environment), task_(std::move(task)) {}

    ~InstallerUI() override {
        // The task ends with its last report; waiting here keeps the mailbox
        // alive for whatever it still does after that.
        if (taskThread_.joinable()) taskThread_.join();
        if (hwnd != nullptr && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
    InstallerUI(const InstallerUI&) = delete;
    InstallerUI& operator=(const InstallerUI&) = delete;

    Status create();
    void setWindowIcon();
    void loop();
    void startInstall();
    void chooseInstallLocation();
    void postUpdate(view::Update update);
    void postFailed(std::string status, std::string detail);
    void drainUpdates();
    void applyUpdate(const view::Update& update);
    std::string productName() const { return view::productName(ctx.manifest); }
    void paint(HDC dc);  // `dc` is borrowed from BeginPaint
    void waitForTask() {
        if (taskThread_.joinable()) taskThread_.join();
    }

    bool installing() const { return state_.installing(); }
    bool started() const { return state_.started; }
    const view::Layout& layout() const { return layout_; }
    int layoutPx(int device) const { return scale_.layoutPx(device); }

    void progress(int stage, int percent, const std::string& status) override {
        postUpdate(view::progressUpdate(stage, percent, status));
    }
    void failed(const std::string& status, const std::string& detail) override {
        outcomeReported_ = true;
        postFailed(status, detail);
    }
    void completed(const std::string& detail) override {
        outcomeReported_ = true;
        postUpdate(view::completionUpdate(detail));
    }
    void closeWindow() override {
        outcomeReported_ = true;
        postUpdate(view::closeUpdate());
    }

    InstallContext ctx;
    HWND hwnd = nullptr;  // destroyed by the window's own close paths, or at the latest by this object

private:
    void runInstall(InstallContext context);

    const os::FileSystem& fs_;
    const os::Environment& environment_;
    InstallTask task_;
    Scale scale_;
    Fonts fonts_;
    view::Layout layout_;
    Icon bigIcon_;
    Icon smallIcon_;
    Icon logoIcon_;
    view::ViewState state_;
    view::UpdateMailbox mailbox_;
    std::atomic<bool> outcomeReported_ = false;
    std::thread taskThread_;
};

LRESULT CALLBACK installerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

Status InstallerUI::create() {
    const HINSTANCE module = ::GetModuleHandleW(nullptr);  // borrowed: the process's own image
    static constexpr wchar_t kClassName[] = L"ZVInstallerPremiumRuntime";
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = installerWndProc;
    windowClass.hInstance = module;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);

    // The manifest says so too; saying it here keeps the window the same when
    // its code runs in a program without that manifest (the test harness).
    ::SetProcessDPIAware();
    scale_.dpi = systemDpi();
    createFonts(fonts_, scale_);
    layout_ = measuredLayout(fonts_, scale_);

    const std::wstring title = drawable(view::windowTitle(ctx.manifest));
    hwnd = ::CreateWindowExW(0, kClassName, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                             scale_.px(view::kWindowWidth), scale_.px(view::kWindowHeight), nullptr, nullptr, module,
                             nullptr);
    if (hwnd == nullptr) {
        return failWrapped("installer penceresi oluşturulamadı", os::win32::lastError("CreateWindowExW"));
    }
    setWindowIcon();
    ::ShowWindow(hwnd, SW_SHOW);
    ::UpdateWindow(hwnd);
    return {};
}

void InstallerUI::setWindowIcon() {
    const auto path = os::win32::wide(ctx.exePath);
    if (!path) return;
    const auto load = [&](int size) {
        return Icon(static_cast<HICON>(::LoadImageW(nullptr, path->c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE)));
    };
    bigIcon_ = load(32);
    smallIcon_ = load(16);
    logoIcon_ = load(scale_.px(48));
    if (bigIcon_) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
    if (smallIcon_) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
}

void InstallerUI::loop() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void InstallerUI::startInstall() {
    switch (view::startInstall(state_)) {
        case view::StartEffect::Nothing: return;
        case view::StartEffect::CloseWindow: ::DestroyWindow(hwnd); return;
        case view::StartEffect::StartTask: break;
    }
    ::InvalidateRect(hwnd, nullptr, TRUE);
    try {
        taskThread_ = std::thread([this, context = ctx]() mutable { runInstall(std::move(context)); });
    } catch (const std::exception& e) {
        postFailed("Kurulum tamamlanamadı.", std::string("kurulum görevi başlatılamadı: ") + e.what());
    }
}

void InstallerUI::runInstall(InstallContext context) {
    // Nothing may leave the thread, and the window must never be left waiting
    // for an outcome that will not come: it would refuse to close.
    try {
        task_(std::move(context), *this);
    } catch (const std::exception& e) {
        if (!outcomeReported_) failed("Kurulum tamamlanamadı.", e.what());
    } catch (...) {
        if (!outcomeReported_) failed("Kurulum tamamlanamadı.", "beklenmeyen hata");
    }
    if (!outcomeReported_) failed("Kurulum tamamlanamadı.", "kurulum görevi sonuç bildirmeden sona erdi");
}

void InstallerUI::chooseInstallLocation() {
    if (state_.started) return;
    const auto picked = browseFolder(hwnd, "Kurulum klasörünü seçin");
    if (!picked || view::trimWhiteSpace(*picked).empty()) return;
    const Status verdict = installguard::validateInstallDir(fs_, environment_, *picked);
    view::applyPickedFolder(state_, ctx.installDir, *picked,
                            verdict ? std::nullopt : std::optional<std::string>(verdict.error().text()));
    ::InvalidateRect(hwnd, nullptr, TRUE);
}

void InstallerUI::postUpdate(view::Update update) {
    mailbox_.post(std::move(update));
    ::PostMessageW(hwnd, kUpdateMessage, 0, 0);
}

void InstallerUI::postFailed(std::string status, std::string detail) {
    postUpdate(view::failureUpdate(std::move(status), std::move(detail)));
}

void InstallerUI::drainUpdates() {
    if (const auto update = mailbox_.take()) applyUpdate(*update);
}

void InstallerUI::applyUpdate(const view::Update& update) {
    if (view::applyUpdate(state_, update) == view::UpdateEffect::CloseWindow) {
        ::DestroyWindow(hwnd);
        return;
    }
    ::InvalidateRect(hwnd, nullptr, TRUE);
}

void InstallerUI::paint(HDC dc) {
    GdiCanvas canvas(dc, fonts_, logoIcon_.get(), scale_);
    const std::string initials = productInitials(productName());
    view::paint(canvas, {state_, ctx.manifest, ctx.installDir, initials, logoIcon_.valid(), layout_});
}

// Mouse positions arrive in device pixels; the hit areas are in layout pixels.
int toLayout(const InstallerUI* ui, int device) {
    return ui != nullptr ? ui->layoutPx(device) : device;
}

LRESULT CALLBACK installerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    InstallerUI* const ui = g_installerUI;
    switch (message) {
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        case WM_PAINT: {
            if (ui == nullptr) break;
            PAINTSTRUCT ps;
            const HDC dc = ::BeginPaint(window, &ps);  // released by EndPaint below
            ui->paint(dc);
            ::EndPaint(window, &ps);
            return 0;
        }
        case WM_CLOSE:
            if (ui == nullptr || !ui->installing()) ::DestroyWindow(window);
            return 0;
        case WM_COMMAND:
            if (ui == nullptr) break;
            switch (LOWORD(wParam)) {
                case kCommandInstall: ui->startInstall(); return 0;
                case kCommandClose:
                    if (!ui->installing()) ::DestroyWindow(window);
                    return 0;
                case kCommandLocation: ui->chooseInstallLocation(); return 0;
                default: break;
            }
            break;
        case WM_LBUTTONDOWN: {
            const int x = toLayout(ui, static_cast<short>(LOWORD(lParam)));
            const int y = toLayout(ui, static_cast<short>(HIWORD(lParam)));
            if (!view::inDragArea(x, y)) break;
            ::ReleaseCapture();
            ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            return 0;
        }
        case WM_LBUTTONUP: {
            const int x = toLayout(ui, static_cast<short>(LOWORD(lParam)));
            const int y = toLayout(ui, static_cast<short>(HIWORD(lParam)));
            const view::Area area = view::areaAt(ui != nullptr ? ui->layout() : view::Layout{}, x, y);
            if (area == view::Area::Minimise) {
                ::ShowWindow(window, SW_MINIMIZE);
                return 0;
            }
            if (area == view::Area::Close) {
                if (ui == nullptr || !ui->installing()) ::DestroyWindow(window);
                return 0;
            }
            if (ui == nullptr) break;
            switch (area) {
                case view::Area::Location:
                    if (!ui->started()) ui->chooseInstallLocation();
                    return 0;
                case view::Area::Cancel:
                    // Only before the start: afterwards there is nothing to cancel.
                    if (!ui->started()) ::DestroyWindow(window);
                    return 0;
                case view::Area::Install:
                    if (!ui->installing()) ui->startInstall();
                    return 0;
                default: break;
            }
            break;
        }
        case kUpdateMessage:
            if (ui == nullptr) break;
            ui->drainUpdates();
            return 0;
        default: break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Publishes the window state for the procedure and withdraws it on every way
// out, so no message can reach a state that is gone.
class PublishedUI {
public:
    explicit PublishedUI(InstallerUI& ui) { g_installerUI = &ui; }
    ~PublishedUI() { g_installerUI = nullptr; }
    PublishedUI(const PublishedUI&) = delete;
    PublishedUI& operator=(const PublishedUI&) = delete;
};

}  // namespace

std::string productInitials(std::string_view name) {
    const std::string letters = view::initialLetters(name);
    const std::wstring wideLetters = drawable(letters);
    if (wideLetters.empty()) return letters;
    // Invariant-locale linguistic casing: general Unicode rules, so a Turkish
    // system still turns "i" into "I" and not into a dotted capital.
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING,
                                       wideLetters.data(), static_cast<int>(wideLetters.size()), nullptr, 0,
                                       nullptr, nullptr, 0);
    if (length <= 0) return letters;
    std::wstring upper(static_cast<std::size_t>(length), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, wideLetters.data(),
                        static_cast<int>(wideLetters.size()), upper.data(), length, nullptr, nullptr, 0) <= 0) {
        return letters;
    }
    return os::win32::narrow(upper);
}

std::vector<std::string> textsOverflowing(int dpi, const view::ViewState& state, const package::Manifest& manifest,
                                          const std::string& installDir) {
    const Scale scale{dpi};
    Fonts fonts;
    createFonts(fonts, scale);
    const os::win32::OwnedMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return {"no device context to measure with"};
    const view::Layout layout = view::layOut(GdiMeter(dc.get(), fonts, scale));
    FitCheckCanvas canvas(dc.get(), fonts, scale);
    const std::string initials = productInitials(view::productName(manifest));
    view::paint(canvas, {state, manifest, installDir, initials, false, layout});
    return canvas.overflows;
}

Status runInstallerUI(const os::FileSystem& fs, const os::Environment& environment, InstallContext context,
                      InstallTask task) {
    // Windows and their messages belong to the thread that creates them: this
    // one, for as long as the window lives.
    InstallerUI ui(fs, environment, std::move(context), std::move(task));
    const PublishedUI published(ui);
    if (auto created = ui.create(); !created) return created;
    if (ui.ctx.autoStart) ui.startInstall();
    ui.loop();
    ui.waitForTask();
    return {};
}

}  // namespace tidora::installer
