#include "installer/installer_view.h"

#include <algorithm>
#include <cstdio>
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

constexpr int kTrackLeft = 344;
constexpr int kTrackWidth = 440;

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
        const std::size_t at = pos;
        const bool space = isWhiteSpace(utf::decodeNext(text, pos));
        if (space && wordStart != std::string_view::npos) {
            out.push_back(text.substr(wordStart, at - wordStart));
            wordStart = std::string_view::npos;
        } else if (!space && wordStart == std::string_view::npos) {
            wordStart = at;
        }
    }
    if (wordStart != std::string_view::npos) out.push_back(text.substr(wordStart));
    return out;
}

// The first n code points of a word (fewer when it is shorter).
std::string_view leadingCodePoints(std::string_view word, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n && pos < word.size(); ++i) utf::decodeNext(word, pos);
    return word.substr(0, pos);
}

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
    return {18, 500};
}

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

Update failureUpdate(std::string status, std::string detail) {
    Update update;
    update.status = std::move(status);
    update.detail = std::move(detail);
    update.finished = true;
    update.failed = true;
    return update;
}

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

void setStatus(ViewState& state, int stage, int percent, std::string status) {
    state.stage = stage;
    state.percent = std::clamp(percent, 0, 100);
    state.status = std::move(status);
}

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

StartEffect startInstall(ViewState& state) {
    if (state.started) return state.finished ? StartEffect::CloseWindow : StartEffect::Nothing;
    state.started = true;
    state.failed = false;
    setStatus(state, 0, 1, "Kurulum başlıyor...");
    return StartEffect::StartTask;
}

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

void UpdateMailbox::post(Update update) {
    const std::lock_guard lock(updateMu_);
    pendingUpdate_ = std::move(update);
    hasUpdate_ = true;
}

std::optional<Update> UpdateMailbox::take() {
    const std::lock_guard lock(updateMu_);
    if (!std::exchange(hasUpdate_, false)) return std::nullopt;
    return pendingUpdate_;
}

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

std::string initialLetters(std::string_view name) {
    const std::string trimmed = trimWhiteSpace(name);
    const auto parts = words(trimmed);
    if (parts.empty()) return "ZV";
    if (parts.size() == 1) return std::string(leadingCodePoints(parts[0], 2));
    return std::string(leadingCodePoints(parts[0], 1)) + std::string(leadingCodePoints(parts[1], 1));
}

Rgb lighten(Rgb colour) {
    switch (colour) {
        case kRed: return kPaleRed;
        case kGreen: return 0xDCFCE7;
        case kSky: return 0xE0F2FE;
        default: return 0xDBEAFE;
    }
}

int progressFillWidth(int percent) {
    const int width = static_cast<int>(static_cast<double>(kTrackWidth) * percent / 100.0);
    if (width < 1) return 0;
    return std::max(width, 12);
}

StageLook stageLook(int index, const ViewState& state) {
    const bool done = index < state.stage || (state.finished && !state.failed && index == 3);
    if (done) return StageLook::Done;
    return index == state.stage ? StageLook::Current : StageLook::Pending;
}

Badge statusBadge(const ViewState& state) {
    if (state.failed) return {kRed, "Hata"};
    if (state.installing()) return {kSky, "Kuruluyor"};
    if (state.finished) return {kGreen, "Tamamlandı"};
    return {kBlue, "Hazır"};
}

Area areaAt(int x, int y) {
    static constexpr std::pair<Rect, Area> kAreas[] = {
        {kMinimiseButton, Area::Minimise}, {kCloseButton, Area::Close},    {kLocationButton, Area::Location},
        {kCancelButton, Area::Cancel},     {kInstallButton, Area::Install},
    };
    for (const auto& [rect, area] : kAreas) {
        if (inRect(rect, x, y)) return area;
    }
    return Area::None;
}

bool inDragArea(int x, int y) {
    return x >= 0 && x <= 823 && y >= 0 && y <= 44;
}

void drawButton(Canvas& canvas, const Rect& rect, std::string_view text, ButtonState state, Font font) {
    const bool enabled = state == ButtonState::Enabled;
    canvas.fillRoundRect(rect, 8, enabled ? kButtonBorder : kFaint);
    canvas.fillRoundRect({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, 8,
                         enabled ? kWhite : kPanel);
    canvas.drawText(text, {rect.left + 8, rect.top + 6, rect.right - 8, rect.bottom - 6}, enabled ? kInk : kMuted,
                    font, kFormatCentered);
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
        const int y = 194 + 54 * i;
        const StageLook look = stageLook(i, state);
        const Rgb circle = look == StageLook::Done ? kGreen : look == StageLook::Current ? kBlue : kPendingStage;
        const Rgb label = look == StageLook::Done ? kFaint : look == StageLook::Current ? kWhite : kMuted;
        canvas.fillEllipse({52, y, 76, y + 24}, circle);
        const std::string mark = look == StageLook::Done ? "\u2713" : std::to_string(i + 1);
        canvas.drawText(mark, {52, y + 2, 76, y + 23}, kWhite, Font::Small, kFormatCentered);
        canvas.drawText(kLabels[i], {96, y + 1, 242, y + 26}, label, Font::Ui, kFormatSingle);
        if (i < 3) canvas.drawLine(64, y + 30, 64, y + 43, kPendingStage, 2);
    }
}

void paintStatusBadge(Canvas& canvas, const ViewState& state) {
    const Badge badge = statusBadge(state);
    canvas.fillRoundRect({736, 120, 828, 148}, 13, lighten(badge.colour));
    canvas.drawText(badge.label, {748, 125, 816, 143}, badge.colour, Font::Small, kFormatCentered);
}

void paintProgress(Canvas& canvas, const ViewState& state) {
    canvas.fillRoundRect({kTrackLeft, 436, kTrackLeft + kTrackWidth, 448}, 7, kFaint);
    const int width = progressFillWidth(state.percent);
    if (width == 0) return;
    const Rgb fill = state.failed ? kRed : state.finished ? kGreen : kBlue;
    canvas.fillRoundRect({kTrackLeft, 436, kTrackLeft + width, 448}, 7, fill);
}

void paintButtons(Canvas& canvas, const ViewState& state) {
    const bool actionable = !state.started || state.finished;
    const ButtonState location = state.started ? ButtonState::Disabled : ButtonState::Enabled;
    const ButtonState actions = actionable ? ButtonState::Enabled : ButtonState::Disabled;
    drawButton(canvas, kLocationButton, "Konum seç", location, Font::Small);
    drawButton(canvas, kCancelButton, "İptal", actions, Font::Ui);
    drawButton(canvas, kInstallButton, state.finished ? "Kapat" : "Kur", actions, Font::Ui);
}

void paint(Canvas& canvas, const PaintInput& input) {
    const ViewState& state = input.state;
    canvas.fillRect({0, 0, 920, 620}, kBackground);
    paintTitleBar(canvas, input);

    canvas.fillRoundRect({24, 60, 284, 560}, 18, kInk);
    if (input.hasLogo) {
        canvas.drawIcon(48, 92, 48);
    } else {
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
    paintStatusBadge(canvas, state);

    canvas.fillRoundRect({344, 234, 848, 336}, 14, kPanel);
    canvas.drawText("Kurulum konumu", {368, 258, 560, 280}, kCaption, Font::Small, kFormatSingle);
    canvas.drawText(input.installDir, {368, 286, 720, 318}, kInk, Font::Small, kFormatWrapEllipsis);
    canvas.drawText(state.status, {344, 362, 828, 388}, kInk, Font::Ui, kFormatSingleEllipsis);
    canvas.drawText(state.detail, {344, 392, 828, 428}, kSlate, Font::Small, kFormatWrapEllipsis);
    paintProgress(canvas, state);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%d%%", state.percent);
    canvas.drawText(percent, {800, 434, 846, 452}, kBlue, Font::Mono, kFormatSingleRight);
    canvas.drawText("Zenvora Installer tarafından hazırlanmıştır.", {344, 496, 640, 518}, kMuted, Font::Small,
                    kFormatSingle);
    paintButtons(canvas, state);
}

}  // namespace tidora::installer::view
