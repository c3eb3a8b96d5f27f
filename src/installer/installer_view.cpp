/*
 * Builds the installer window's view: it holds the rules for what the user sees and draws them
 * through an abstract canvas. Task progress travels as Update values, built by small factory
 * functions, passed through a mutex-guarded mailbox and folded into the ViewState by applyUpdate.
 * Layout is worked out from measured text widths, and painting and hit testing must use the same
 * Layout so that clicks land on what is drawn. Paint functions only read the state; startInstall,
 * applyPickedFolder and applyUpdate change it.
 */
#include "installer/installer_view.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/utf.h"

namespace tidora::installer::view {

namespace {

constexpr Rgb kBackground = 0xF7F9FC;
constexpr Rgb kInk = 0x0F172A;
constexpr Rgb kBlue = 0x2563EB;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kMuted = 0x94A3B8;
constexpr Rgb kFaint = 0xE2E8F0;
constexpr Rgb kPaleBlue = 0xEFF6FF;
constexpr Rgb kSlate = 0x475569;
constexpr Rgb kPanel = 0xF8FAFC;
constexpr Rgb kCaption = 0x64748B;
constexpr Rgb kGreen = 0x22C55E;
constexpr Rgb kPendingStage = 0x334155;
constexpr Rgb kSky = 0x0EA5E9;
constexpr Rgb kRed = 0xEF4444;
constexpr Rgb kPaleRed = 0xFEE2E2;
constexpr Rgb kCloseGlyph = 0xB91C1C;
constexpr Rgb kButtonBorder = 0xCBD5E1;

// The progress track spans x 344 to 784. The bar and the percent label both derive from these two
// values, so they move together.
constexpr int kTrackLeft = 344;
constexpr int kTrackWidth = 440;

// layOut measures these to size the badge, while statusBadge repeats the same texts when it picks
// one. Change both together, or a longer label may not fit.
constexpr std::string_view kBadgeLabels[] = {"Hazır", "Kuruluyor", "Tamamlandı", "Hata"};
constexpr std::string_view kLocationLabel = "Konum seç";
constexpr std::string_view kCancelLabel = "İptal";
constexpr std::string_view kInstallLabel = "Kur";
constexpr std::string_view kCloseLabel = "Kapat";
constexpr std::string_view kFooterText = "Zenvora Installer tarafından hazırlanmıştır.";
// Room between a box's edge and its text, left and right.
constexpr int kBadgePadding = 12;
constexpr int kButtonPadding = 12;
// What a label needs besides its text to look like a button and not a tag.
constexpr int kButtonAir = 8;
constexpr int kButtonGap = 20;
// The product panel's caption ends here; the badge never grows over it.
constexpr int kBadgeLeftmost = 648;

// `designed` as given, or wider to the left when `width` needs it.
Rect growLeft(Rect designed, int width) {
    if (width > designed.right - designed.left) designed.left = designed.right - width;
    return designed;
}

int widest(const TextMeter& meter, std::initializer_list<std::string_view> texts, Font font) {
    int most = 0;
    for (const std::string_view text : texts) most = std::max(most, meter.width(text, font));
    return most;
}

// No-break spaces (0xA0, 0x202F) count too, so a name joined by one still splits into two words.
// The zero-width space 0x200B does not count.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The words of a text as byte ranges, split at Unicode white space.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    std::size_t wordStart = std::string_view::npos;
    while (pos < text.size()) {
        // decodeNext moves pos past the character, so its start has to be saved first; a word ends
        // where the white space begins.
        const std::size_t at = pos;
        const bool space = isWhiteSpace(utf::decodeNext(text, pos));
        if (space && wordStart != std::string_view::npos) {
            out.push_back(text.substr(wordStart, at - wordStart));
            wordStart = std::string_view::npos;
        } else if (!space && wordStart == std::string_view::npos) {
            wordStart = at;
        }
    }
    // A last word with no white space after it is never closed inside the loop.
    if (wordStart != std::string_view::npos) out.push_back(text.substr(wordStart));
    return out;
}

// The first n code points of a word (fewer when it is shorter).
std::string_view leadingCodePoints(std::string_view word, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n && pos < word.size(); ++i) utf::decodeNext(word, pos);
    return word.substr(0, pos);
}

// A text of nothing but white space counts as missing, and a present one comes back trimmed.
std::string orDefault(std::string_view text, std::string_view fallback) {
    std::string trimmed = trimWhiteSpace(text);
    return trimmed.empty() ? std::string(fallback) : trimmed;
}

}  // namespace

FontLook fontLook(Font font) {
    switch (font) {
        case Font::Ui: return {18, 500};
        case Font::Title: return {24, 760};
        case Font::Small: return {15, 500};
        case Font::Mono: return {16, 650};
    }
    // Reached only by a value outside the listed fonts, which then looks like Ui.
    return {18, 500};
}

// All four edges count as inside, so two rectangles that share an edge both contain its points.
bool inRect(const Rect& rect, int x, int y) {
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

Update progressUpdate(int stage, int percent, std::string status) {
    Update update;
    update.stage = stage;
    update.percent = percent;
    update.status = std::move(status);
    return update;
}

// Stage and percent are not set, so applyUpdate shows Update's own defaults for them, not the last
// progress reached. An empty detail leaves the earlier detail on display.
Update failureUpdate(std::string status, std::string detail) {
    Update update;
    update.status = std::move(status);
    update.detail = std::move(detail);
    update.finished = true;
    update.failed = true;
    return update;
}

// Stage 3 is the last index in the stage list; together with finished it makes stageLook tick that
// last stage as well.
Update completionUpdate(std::string detail) {
    Update update;
    update.stage = 3;
    update.percent = 100;
    update.status = "Kurulum tamamlandı.";
    update.detail = std::move(detail);
    update.finished = true;
    return update;
}

Update closeUpdate() {
    Update update;
    update.closeWindow = true;
    return update;
}

// The one place that limits percent to 0..100. progressFillWidth relies on this to keep the fill
// within its track.
void setStatus(ViewState& state, int stage, int percent, std::string status) {
    state.stage = stage;
    state.percent = std::clamp(percent, 0, 100);
    state.status = std::move(status);
}

// A close request wins over everything else and leaves the state untouched. Otherwise stage,
// percent and status are always replaced, detail only when it is not empty, and finished is set
// but never cleared here.
UpdateEffect applyUpdate(ViewState& state, const Update& update) {
    if (update.closeWindow) return UpdateEffect::CloseWindow;
    if (!update.detail.empty()) state.detail = update.detail;
    if (update.finished) {
        state.finished = true;
        state.failed = update.failed;
    }
    setStatus(state, update.stage, update.percent, update.status);
    return UpdateEffect::Repaint;
}

// Serves the button that reads "Kur" first and "Kapat" at the end. The first press starts the
// task, presses while it runs do nothing, and a press after it finished closes the window. started
// is never reset here, so the task starts once per state.
StartEffect startInstall(ViewState& state) {
    if (state.started) return state.finished ? StartEffect::CloseWindow : StartEffect::Nothing;
    state.started = true;
    state.failed = false;
    // A refused pick's reason would otherwise stay beside the progress of an
    // installation into the folder that was kept.
    state.detail = std::string(kInstallingDetail);
    // One percent rather than zero, so the bar is visible at once: progressFillWidth raises the 4
    // pixels to its minimum of 12.
    setStatus(state, 0, 1, "Kurulum başlıyor...");
    return StartEffect::StartTask;
}

// A refusal keeps the previous installDir and only explains itself through detail and the failed
// badge. It does not set started, so another pick or an install can follow, and either one clears
// failed.
void applyPickedFolder(ViewState& state, std::string& installDir, const std::string& path,
                       const std::optional<std::string>& refusal) {
    if (refusal) {
        state.failed = true;
        state.detail = *refusal;
        setStatus(state, 0, 0, "Seçilen konum uygun değil.");
        return;
    }
    state.failed = false;
    installDir = path;
    state.detail = std::string(kPickedDetail);
    setStatus(state, 0, 0, "Kurulum konumu güncellendi.");
}

// Holds one update at most: a post before the next take replaces the waiting one, which is then
// never applied. Each update must therefore carry all that it needs to show.
void UpdateMailbox::post(Update update) {
    const std::lock_guard lock(updateMu_);
    pendingUpdate_ = std::move(update);
    hasUpdate_ = true;
}

std::optional<Update> UpdateMailbox::take() {
    const std::lock_guard lock(updateMu_);
    // Reads and clears the flag in one step under the lock, so each posted update is handed out at
    // most once.
    if (!std::exchange(hasUpdate_, false)) return std::nullopt;
    return pendingUpdate_;
}

// Remembers the start of the first visible character and the end of the last one. For " ab " these
// are 1 and 3, giving "ab".
std::string trimWhiteSpace(std::string_view text) {
    std::size_t first = text.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        if (!isWhiteSpace(utf::decodeNext(text, pos))) {
            first = std::min(first, at);
            end = pos;
        }
    }
    // For empty or all-blank text neither mark moves, so first stays at the size and end at 0.
    if (first >= end) return {};
    return std::string(text.substr(first, end - first));
}

std::string productName(const package::Manifest& manifest) {
    return orDefault(manifest.Product.Name, "Zenvora Installer");
}

std::string windowTitle(const package::Manifest& manifest) {
    return productName(manifest) + " Kurulum";
}

std::string publisherLine(const package::Manifest& manifest) {
    return orDefault(manifest.Product.Publisher, "Bilinmeyen yayıncı") + "  •  v" +
           orDefault(manifest.Product.Version, "1.0.0");
}

// "Zenvora Installer" gives "ZI", "Zenvora" alone gives "Ze", and a blank name gives "ZV". Letter
// case is kept and words after the second are ignored.
std::string initialLetters(std::string_view name) {
    const std::string trimmed = trimWhiteSpace(name);
    const auto parts = words(trimmed);
    if (parts.empty()) return "ZV";
    if (parts.size() == 1) return std::string(leadingCodePoints(parts[0], 2));
    return std::string(leadingCodePoints(parts[0], 1)) + std::string(leadingCodePoints(parts[1], 1));
}

// Pairs a badge's text colour with its pale background. Blue, and any colour not listed, gets the
// pale blue.
Rgb lighten(Rgb colour) {
    switch (colour) {
        case kRed: return kPaleRed;
        case kGreen: return 0xDCFCE7;
        case kSky: return 0xE0F2FE;
        default: return 0xDBEAFE;
    }
}

// 42 percent of 440 is 184.8, cut to 184. A fill under one pixel is dropped, and a narrower one
// than 12 is widened to 12, so 1 percent gives 12 and not 4.
int progressFillWidth(int percent) {
    const int width = static_cast<int>(static_cast<double>(kTrackWidth) * percent / 100.0);
    if (width < 1) return 0;
    return std::max(width, 12);
}

StageLook stageLook(int index, const ViewState& state) {
    // The second condition is needed for the last stage: no stage number exceeds index 3, so
    // without it a completed install would show that stage as current. A failed one gets no tick
    // there.
    const bool done = index < state.stage || (state.finished && !state.failed && index == 3);
    if (done) return StageLook::Done;
    return index == state.stage ? StageLook::Current : StageLook::Pending;
}

// failed comes first because failureUpdate sets finished as well, and because a refused folder
// sets failed before anything has started.
Badge statusBadge(const ViewState& state) {
    if (state.failed) return {kRed, "Hata"};
    if (state.installing()) return {kSky, "Kuruluyor"};
    if (state.finished) return {kGreen, "Tamamlandı"};
    return {kBlue, "Hazır"};
}

// Starts from the designed positions and widens boxes leftwards for longer text. The order
// matters: each box is limited by the neighbour on its right, so that neighbour must be final
// first.
Layout layOut(const TextMeter& meter) {
    Layout layout;
    int badgeText = 0;
    for (const std::string_view label : kBadgeLabels) badgeText = std::max(badgeText, meter.width(label, Font::Small));
    layout.badge = growLeft(layout.badge, badgeText + 2 * kBadgePadding);
    // Applied after growing, so on a conflict the badge stops at the caption and its text gets
    // less room.
    layout.badge.left = std::max(layout.badge.left, kBadgeLeftmost);

    // A 50 pixel text asks for 90. drawButton insets the text by 12 on each side, which leaves 66
    // for it.
    const auto buttonWidth = [&](int text) { return text + 2 * (kButtonPadding + kButtonAir); };
    layout.locationButton = growLeft(kLocationButton, buttonWidth(meter.width(kLocationLabel, Font::Small)));
    // The folder text gives way when the location button grows, keeping 16 pixels between them.
    layout.installDir.right = std::min(layout.installDir.right, layout.locationButton.left - 16);

    layout.installButton =
        growLeft(kInstallButton, buttonWidth(widest(meter, {kInstallLabel, kCloseLabel}, Font::Ui)));
    // How far the install button grew. The cancel button first moves left by the same amount,
    // keeping the designed gap, and only then grows for its own label.
    const int shift = kInstallButton.left - layout.installButton.left;
    layout.cancelButton = growLeft({kCancelButton.left - shift, kCancelButton.top, kCancelButton.right - shift,
                                    kCancelButton.bottom},
                                   buttonWidth(meter.width(kCancelLabel, Font::Ui)));
    layout.cancelButton.right = std::min(layout.cancelButton.right, layout.installButton.left - kButtonGap);

    // "%100" is the longest text paint can put here, since percent is limited to 100.
    layout.percent = growLeft(layout.percent, meter.width("%100", Font::Mono));
    // Keeps the label 4 pixels clear of the track, at x 788 or further right.
    layout.percent.left = std::max(layout.percent.left, kTrackLeft + kTrackWidth + 4);

    // Must follow the cancel button's final position, since the footer ends 8 pixels before it.
    layout.footer.right = layout.cancelButton.left - 8;
    if (meter.width(kFooterText, Font::Small) > layout.footer.right - layout.footer.left) {
        // Two lines in the free band between the card and the window's foot.
        layout.footer.top = 488;
        layout.footer.bottom = 532;
        layout.footerFormat = kFormatWrap;
    }
    return layout;
}

// Ignores the ViewState, so a button drawn as disabled is still reported; the caller has to decide
// whether it may act. The first match wins on a shared edge.
Area areaAt(const Layout& layout, int x, int y) {
    const std::pair<Rect, Area> areas[] = {
        {kMinimiseButton, Area::Minimise},          {kCloseButton, Area::Close},
        {layout.locationButton, Area::Location},    {layout.cancelButton, Area::Cancel},
        {layout.installButton, Area::Install},
    };
    for (const auto& [rect, area] : areas) {
        if (inRect(rect, x, y)) return area;
    }
    return Area::None;
}

// Ends at x 823, one pixel before the box of the minimise sign at 824, so a press on that sign is
// not taken for a drag.
bool inDragArea(int x, int y) {
    return x >= 0 && x <= 823 && y >= 0 && y <= 44;
}

void drawButton(Canvas& canvas, const Rect& rect, std::string_view text, ButtonState state, Font font) {
    const bool enabled = state == ButtonState::Enabled;
    // The border is a full rectangle with a second one, a pixel smaller on each side, painted over
    // it, so the two fills cannot swap places.
    canvas.fillRoundRect(rect, 8, enabled ? kButtonBorder : kFaint);
    canvas.fillRoundRect({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, 8,
                         enabled ? kWhite : kPanel);
    canvas.drawText(text, {rect.left + kButtonPadding, rect.top + 2, rect.right - kButtonPadding, rect.bottom - 2},
                    enabled ? kInk : kMuted, font, kFormatCentered);
}

void paintTitleBar(Canvas& canvas, const PaintInput& input) {
    canvas.fillRoundRect({0, 0, 920, 52}, 0, kBackground);
    canvas.drawText(windowTitle(input.manifest), {48, 13, 420, 36}, kSlate, Font::Small, kFormatSingleEllipsis);
    canvas.drawText("Zenvora Installer", {420, 13, 620, 36}, kMuted, Font::Small, kFormatSingleCentered);
    canvas.fillRoundRect(kMinimiseButton, 8, kPaleBlue);
    canvas.drawText("\u2212", {824, 10, 864, 34}, kSlate, Font::Ui, kFormatCentered);
    canvas.fillRoundRect(kCloseButton, 8, kPaleRed);
    canvas.drawText("\u00D7", {868, 10, 908, 34}, kCloseGlyph, Font::Ui, kFormatCentered);
}

void paintStages(Canvas& canvas, const ViewState& state) {
    static constexpr std::string_view kLabels[] = {"Hazırlık", "Dosyalar", "Kısayollar", "Tamamlandı"};
    for (int i = 0; i < 4; ++i) {
        // Rows start at 194, 248, 302 and 356. Each circle is 24 high, and the connecting line
        // below runs from y + 30 to y + 43, leaving space before the next circle.
        const int y = 194 + 54 * i;
        const StageLook look = stageLook(i, state);
        const Rgb circle = look == StageLook::Done ? kGreen : look == StageLook::Current ? kBlue : kPendingStage;
        const Rgb label = look == StageLook::Done ? kFaint : look == StageLook::Current ? kWhite : kMuted;
        canvas.fillEllipse({52, y, 76, y + 24}, circle);
        const std::string mark = look == StageLook::Done ? "\u2713" : std::to_string(i + 1);
        canvas.drawText(mark, {52, y + 2, 76, y + 23}, kWhite, Font::Small, kFormatCentered);
        canvas.drawText(kLabels[i], {96, y + 1, 242, y + 26}, label, Font::Ui, kFormatSingle);
        // The last stage has no successor to connect to.
        if (i < 3) canvas.drawLine(64, y + 30, 64, y + 43, kPendingStage, 2);
    }
}

void paintStatusBadge(Canvas& canvas, const ViewState& state, const Layout& layout) {
    const Badge badge = statusBadge(state);
    const Rect& r = layout.badge;
    canvas.fillRoundRect(r, 13, lighten(badge.colour));
    canvas.drawText(badge.label, {r.left + kBadgePadding, r.top, r.right - kBadgePadding, r.bottom}, badge.colour,
                    Font::Small, kFormatCentered);
}

void paintProgress(Canvas& canvas, const ViewState& state) {
    canvas.fillRoundRect({kTrackLeft, 436, kTrackLeft + kTrackWidth, 448}, 7, kFaint);
    const int width = progressFillWidth(state.percent);
    if (width == 0) return;
    // failed is tested before finished, because a failed task sets both.
    const Rgb fill = state.failed ? kRed : state.finished ? kGreen : kBlue;
    canvas.fillRoundRect({kTrackLeft, 436, kTrackLeft + width, 448}, 7, fill);
}

void paintButtons(Canvas& canvas, const ViewState& state, const Layout& layout) {
    // Picking a folder and cancelling are offered only until the task starts and stay disabled
    // after it ends.
    const ButtonState beforeStart = state.started ? ButtonState::Disabled : ButtonState::Enabled;
    // Enabled before and after the task but not during it. Afterwards the same button reads
    // "Kapat", matching startInstall, which then asks to close the window.
    const ButtonState install = state.installing() ? ButtonState::Disabled : ButtonState::Enabled;
    drawButton(canvas, layout.locationButton, kLocationLabel, beforeStart, Font::Small);
    // Once the task has run there is nothing left to cancel: "Kapat" ends.
    drawButton(canvas, layout.cancelButton, kCancelLabel, beforeStart, Font::Ui);
    drawButton(canvas, layout.installButton, state.finished ? kCloseLabel : kInstallLabel, install, Font::Ui);
}

// Draws from back to front, so each panel must come before the text and marks on it. Widths that
// depend on text come from input.layout; the rest are fixed positions in a 920 by 620 window.
void paint(Canvas& canvas, const PaintInput& input) {
    const ViewState& state = input.state;
    canvas.fillRect({0, 0, 920, 620}, kBackground);
    paintTitleBar(canvas, input);

    canvas.fillRoundRect({24, 60, 284, 560}, 18, kInk);
    if (input.hasLogo) {
        canvas.drawIcon(48, 92, 48);
    } else {
        // Without a logo, a tile with letters fills the 48 pixel square starting at the icon's
        // coordinates.
        canvas.fillRoundRect({48, 92, 96, 140}, 13, kBlue);
        canvas.drawText("ZV", {48, 102, 96, 132}, kWhite, Font::Title, kFormatCentered);
    }
    canvas.drawText("Zenvora", {116, 98, 232, 120}, kWhite, Font::Ui, kFormatSingle);
    canvas.drawText("Installer", {116, 124, 230, 146}, kMuted, Font::Small, kFormatSingle);
    paintStages(canvas, state);
    canvas.drawText("Güvenli Kurulum", {48, 472, 238, 498}, kFaint, Font::Ui, kFormatSingle);
    canvas.drawText(kMakerWebAddress, {48, 500, 238, 522}, kMuted, Font::Small, kFormatSingle);

    canvas.fillRoundRect({320, 80, 872, 484}, 20, kWhite);
    canvas.fillRoundRect({344, 106, 848, 210}, 18, kPaleBlue);
    canvas.fillRoundRect({368, 132, 424, 188}, 13, kBlue);
    canvas.drawText(input.initials, {368, 144, 424, 176}, kWhite, Font::Ui, kFormatCentered);
    canvas.drawText("Kurulum paketi", {444, 126, 640, 148}, kBlue, Font::Small, kFormatSingle);
    canvas.drawText(productName(input.manifest), {444, 152, 818, 182}, kInk, Font::Title, kFormatSingleEllipsis);
    canvas.drawText(publisherLine(input.manifest), {444, 184, 818, 202}, kSlate, Font::Small, kFormatSingleEllipsis);
    paintStatusBadge(canvas, state, input.layout);

    canvas.fillRoundRect({344, 234, 848, 336}, 14, kPanel);
    canvas.drawText("Kurulum konumu", {368, 258, 560, 280}, kCaption, Font::Small, kFormatSingle);
    canvas.drawText(input.installDir, input.layout.installDir, kInk, Font::Small, kFormatWrapEllipsis);
    canvas.drawText(state.status, {344, 362, 828, 388}, kInk, Font::Ui, kFormatSingleEllipsis);
    canvas.drawText(state.detail, {344, 392, 828, 428}, kSlate, Font::Small, kFormatWrapEllipsis);
    paintProgress(canvas, state);
    // Room enough for "%100" and its terminator.
    char percent[16];
    // Turkish puts the sign first: "%42".
    std::snprintf(percent, sizeof percent, "%%%d", state.percent);
    canvas.drawText(percent, input.layout.percent, kBlue, Font::Mono, kFormatSingleRight);
    // Uses the format layOut chose together with the rectangle; the two lines need both the taller
    // box and the wrapping.
    canvas.drawText(kFooterText, input.layout.footer, kMuted, Font::Small, input.layout.footerFormat);
    paintButtons(canvas, state, input.layout);
}

}  // namespace tidora::installer::view
