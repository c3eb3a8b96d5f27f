#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "package/package_records.h"

// The installer window without Windows: its state, the rules that change it,
// the hit areas and the whole painting as calls on a canvas. The Windows side
// only turns these calls into GDI and messages, so everything that decides
// what the user sees can be tested natively.
namespace tidora::installer::view {

inline constexpr int kWindowWidth = 920;
inline constexpr int kWindowHeight = 620;

// Colours as 0xRRGGBB.
using Rgb = std::uint32_t;

// Text formats, with the values of the DT_ flags they stand for.
inline constexpr unsigned kFormatSingle = 0x20;          // DT_SINGLELINE
inline constexpr unsigned kFormatCentered = 0x25;        // DT_CENTER | DT_VCENTER | DT_SINGLELINE
inline constexpr unsigned kFormatSingleEllipsis = 0x8020;  // DT_SINGLELINE | DT_END_ELLIPSIS
inline constexpr unsigned kFormatWrapEllipsis = 0x8010;  // DT_WORDBREAK | DT_END_ELLIPSIS
inline constexpr unsigned kFormatSingleRight = 0x22;     // DT_SINGLELINE | DT_RIGHT
inline constexpr unsigned kFormatSingleCentered = 0x21;  // DT_SINGLELINE | DT_CENTER
inline constexpr unsigned kFormatWrap = 0x10;            // DT_WORDBREAK

enum class Font { Ui, Title, Small, Mono };

// How a font of the window looks: its size and its weight.
struct FontLook {
    int height;  // pixels
    int weight;
};
FontLook fontLook(Font font);

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// Inclusive on every side, as the hit areas are given.
bool inRect(const Rect& rect, int x, int y);

inline constexpr std::string_view kReadyStatus = "Kurulum başlatılmaya hazır.";
inline constexpr std::string_view kReadyDetail =
    "Güvenli kurulum motoru paket bütünlüğünü doğruladı. Devam ettiğinizde dosyalar hedef klasöre kurulacak.";
inline constexpr std::string_view kPickedDetail =
    "Güvenli kurulum motoru paket bütünlüğünü doğruladı. Devam ettiğinizde dosyalar seçilen klasöre kurulacak.";
inline constexpr std::string_view kInstallingDetail = "Dosyalar kurulum konumuna kuruluyor.";
inline constexpr std::string_view kMakerWebAddress = "zenvora.com.tr";

// What the window shows; read and written on the window thread only.
struct ViewState {
    int stage = 0;
    int percent = 0;
    std::string status{kReadyStatus};
    std::string detail{kReadyDetail};
    bool started = false;   // never reset
    bool finished = false;  // the install task has ended
    bool failed = false;    // last outcome failed, or the last picked folder was refused

    bool installing() const { return started && !finished; }
};

// One message from the install task to the window.
struct Update {
    int stage = 0;
    int percent = 0;
    std::string status;
    std::string detail;  // empty keeps the current detail
    bool finished = false;
    bool failed = false;
    bool closeWindow = false;  // everything else is ignored
    bool operator==(const Update&) const = default;
};

Update progressUpdate(int stage, int percent, std::string status);
Update failureUpdate(std::string status, std::string detail);
Update completionUpdate(std::string detail);
Update closeUpdate();

void setStatus(ViewState& state, int stage, int percent, std::string status);

enum class UpdateEffect { Repaint, CloseWindow };
UpdateEffect applyUpdate(ViewState& state, const Update& update);

enum class StartEffect { Nothing, CloseWindow, StartTask };
StartEffect startInstall(ViewState& state);

// A folder the user picked: refused leaves installDir as it was.
void applyPickedFolder(ViewState& state, std::string& installDir, const std::string& path,
                       const std::optional<std::string>& refusal);

// The single-slot hand-off from the task thread: an update not yet taken is
// replaced by a newer one, so a burst of progress costs the window one repaint.
class UpdateMailbox {
public:
    void post(Update update);
    std::optional<Update> take();

private:
    std::mutex updateMu_;
    Update pendingUpdate_;
    bool hasUpdate_ = false;
};

// Trimmed of Unicode white space.
std::string trimWhiteSpace(std::string_view text);
std::string productName(const package::Manifest& manifest);
std::string windowTitle(const package::Manifest& manifest);
std::string publisherLine(const package::Manifest& manifest);
// The letters the initials badge shows, before upper-casing (which needs the
// platform's Unicode tables): whole code points, "ZV" for a blank name.
std::string initialLetters(std::string_view name);

Rgb lighten(Rgb colour);
// 0 means no fill.
int progressFillWidth(int percent);

enum class StageLook { Done, Current, Pending };
StageLook stageLook(int index, const ViewState& state);

struct Badge {
    Rgb colour;
    std::string_view label;
};
Badge statusBadge(const ViewState& state);

inline constexpr Rect kMinimiseButton{824, 8, 864, 38};
inline constexpr Rect kCloseButton{868, 8, 908, 38};
inline constexpr Rect kLocationButton{736, 279, 828, 313};
inline constexpr Rect kCancelButton{648, 512, 748, 548};
inline constexpr Rect kInstallButton{768, 512, 868, 548};

// How wide a text is as the window's font draws it, in layout pixels (the
// 96-DPI pixels every rectangle here is given in). Fonts differ between
// systems, so no box that holds a fixed text may be sized by guess.
class TextMeter {
public:
    virtual ~TextMeter() = default;
    virtual int width(std::string_view text, Font font) const = 0;
};

// The boxes that grow to hold their texts. Each keeps its designed size when
// its text fits, and grows towards the free side when it does not: the badge
// and the buttons leftwards from their right edges, the folder text giving way
// to the location button, the footer onto a second line.
struct Layout {
    Rect badge = {736, 120, 828, 148};
    Rect locationButton = kLocationButton;
    Rect installDir = {368, 286, 720, 318};
    Rect cancelButton = kCancelButton;
    Rect installButton = kInstallButton;
    Rect footer = {344, 496, 640, 518};
    Rect percent = {792, 431, 848, 453};  // right of the track, up to the card's inner edge
    unsigned footerFormat = kFormatSingle;
    bool operator==(const Layout&) const = default;
};
Layout layOut(const TextMeter& meter);

// Mouse areas of the window, in layout coordinates.
enum class Area { None, Minimise, Close, Location, Cancel, Install };
Area areaAt(const Layout& layout, int x, int y);
// The title bar left of its two buttons: pressing there drags the window.
bool inDragArea(int x, int y);

// Where the painting goes; the window implements it with GDI.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void fillRect(const Rect& rect, Rgb colour) = 0;
    virtual void fillRoundRect(const Rect& rect, int corner, Rgb colour) = 0;
    virtual void fillEllipse(const Rect& rect, Rgb colour) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width) = 0;
    virtual void drawText(std::string_view text, const Rect& rect, Rgb colour, Font font, unsigned format) = 0;
    virtual void drawIcon(int x, int y, int size) = 0;
};

// What a repaint needs besides the state.
struct PaintInput {
    const ViewState& state;
    const package::Manifest& manifest;
    const std::string& installDir;
    std::string_view initials;  // upper-cased already
    bool hasLogo;
    const Layout& layout;
};

enum class ButtonState { Enabled, Disabled };
void drawButton(Canvas& canvas, const Rect& rect, std::string_view text, ButtonState state, Font font);
void paintTitleBar(Canvas& canvas, const PaintInput& input);
void paintStages(Canvas& canvas, const ViewState& state);
void paintStatusBadge(Canvas& canvas, const ViewState& state, const Layout& layout);
void paintProgress(Canvas& canvas, const ViewState& state);
void paintButtons(Canvas& canvas, const ViewState& state, const Layout& layout);
void paint(Canvas& canvas, const PaintInput& input);

}  // namespace tidora::installer::view
