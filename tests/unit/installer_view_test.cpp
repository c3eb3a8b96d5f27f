#include "installer/installer_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"

namespace tidora::installer::view {
namespace {

package::Manifest manifestWith(std::string name, std::string publisher, std::string version) {
    package::Manifest manifest;
    manifest.Product.Name = std::move(name);
    manifest.Product.Publisher = std::move(publisher);
    manifest.Product.Version = std::move(version);
    return manifest;
}

TEST(InstallerViewTest, InitialLettersTakeWholeCodePointsOfTheFirstWords) {
    struct Case {
        std::string name;
        std::string letters;
    };
    const std::vector<Case> cases = {
        {"Zenvora Tidora", "ZT"},
        {"tidora", "ti"},
        {"x", "x"},
        {"", "ZV"},
        {" \t\r\n", "ZV"},
        {"\u00A0\u3000", "ZV"},
        {"  zenvora \t  tidora  extra", "zt"},
        {"Zenvora\u00A0Tidora", "ZT"},  // no-break space separates words too
        {"ılık su", "ıs"},
        {"çağ", "ça"},
        {"\U0001D49Cbc", "\U0001D49Cb"},  // four UTF-8 bytes, one code point
        {"\U0001D49C \U0001D4B7x", "\U0001D49C\U0001D4B7"},
    };
    for (const auto& c : cases) EXPECT_EQ(initialLetters(c.name), c.letters) << c.name;
    // A blank product name is painted as the fallback name, whose initials are ZI.
    EXPECT_EQ(initialLetters(productName(manifestWith(" ", "", ""))), "ZI");
}

TEST(InstallerViewTest, NamesAndPublisherLineFallBackWhenBlank) {
    struct Case {
        package::Manifest manifest;
        std::string title;
        std::string publisher;
    };
    const std::vector<Case> cases = {
        {manifestWith("Zenvora Tidora", "Zenvora", "1.0.0"), "Zenvora Tidora Kurulum", "Zenvora  •  v1.0.0"},
        {manifestWith("  Zenvora Tidora \n", " Zenvora ", " 2.1 "), "Zenvora Tidora Kurulum", "Zenvora  •  v2.1"},
        {manifestWith("", "", ""), "Zenvora Installer Kurulum", "Bilinmeyen yayıncı  •  v1.0.0"},
        {manifestWith("\u2003", "\t", " "), "Zenvora Installer Kurulum", "Bilinmeyen yayıncı  •  v1.0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windowTitle(c.manifest), c.title);
        EXPECT_EQ(publisherLine(c.manifest), c.publisher);
    }
}

TEST(InstallerViewTest, LightenMapsTheBadgeColours) {
    const std::vector<std::pair<Rgb, Rgb>> cases = {
        {0xEF4444, 0xFEE2E2}, {0x22C55E, 0xDCFCE7}, {0x0EA5E9, 0xE0F2FE}, {0x2563EB, 0xDBEAFE}, {0x123456, 0xDBEAFE},
    };
    for (const auto& [colour, light] : cases) EXPECT_EQ(lighten(colour), light) << std::hex << colour;
}

TEST(InstallerViewTest, ProgressFillWidth) {
    const std::vector<std::pair<int, int>> cases = {
        {0, 0}, {-5, 0}, {1, 12}, {2, 12}, {3, 13}, {42, 184}, {50, 220}, {99, 435}, {100, 440},
    };
    for (const auto& [percent, width] : cases) EXPECT_EQ(progressFillWidth(percent), width) << percent;
}

struct Flags {
    int stage;
    bool started;
    bool finished;
    bool failed;
};

ViewState stateWith(const Flags& flags) {
    ViewState state;
    state.stage = flags.stage;
    state.started = flags.started;
    state.finished = flags.finished;
    state.failed = flags.failed;
    return state;
}

TEST(InstallerViewTest, StageLooks) {
    using enum StageLook;
    struct Case {
        Flags flags;
        StageLook looks[4];
    };
    const std::vector<Case> cases = {
        {{0, false, false, false}, {Current, Pending, Pending, Pending}},
        {{1, true, false, false}, {Done, Current, Pending, Pending}},
        {{2, true, false, false}, {Done, Done, Current, Pending}},
        {{3, true, true, false}, {Done, Done, Done, Done}},
        {{0, true, true, true}, {Current, Pending, Pending, Pending}},
        // a failure that arrives at stage 3 does not mark the last stage done
        {{3, true, true, true}, {Done, Done, Done, Current}},
    };
    for (const auto& c : cases) {
        const ViewState state = stateWith(c.flags);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(stageLook(i, state), c.looks[i]) << "stage " << c.flags.stage << " row " << i;
    }
}

TEST(InstallerViewTest, BadgeFollowsTheStateTable) {
    struct Case {
        Flags flags;
        Rgb colour;
        std::string label;
    };
    const std::vector<Case> cases = {
        {{0, false, false, false}, 0x2563EB, "Hazır"},      {{0, false, false, true}, 0xEF4444, "Hata"},
        {{1, true, false, false}, 0x0EA5E9, "Kuruluyor"},   {{3, true, true, false}, 0x22C55E, "Tamamlandı"},
        {{0, true, true, true}, 0xEF4444, "Hata"},
    };
    for (const auto& c : cases) {
        const Badge badge = statusBadge(stateWith(c.flags));
        EXPECT_EQ(badge.colour, c.colour) << c.label;
        EXPECT_EQ(badge.label, c.label);
    }
}

TEST(InstallerViewTest, HitAreasAreInclusive) {
    struct Case {
        int x;
        int y;
        Area area;
        bool drag;
    };
    const std::vector<Case> cases = {
        {824, 8, Area::Minimise, false}, {864, 38, Area::Minimise, false}, {823, 20, Area::None, true},
        {865, 20, Area::None, false},    {868, 8, Area::Close, false},     {908, 38, Area::Close, false},
        {909, 20, Area::None, false},    {888, 39, Area::None, false},     {0, 0, Area::None, true},
        {823, 44, Area::None, true},     {823, 45, Area::None, false},     {-1, 10, Area::None, false},
        {736, 279, Area::Location, false}, {828, 313, Area::Location, false}, {735, 300, Area::None, false},
        {648, 512, Area::Cancel, false}, {748, 548, Area::Cancel, false},  {749, 530, Area::None, false},
        {768, 512, Area::Install, false}, {868, 548, Area::Install, false}, {868, 549, Area::None, false},
        {767, 530, Area::None, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(areaAt(Layout{}, c.x, c.y), c.area) << c.x << "," << c.y;
        EXPECT_EQ(inDragArea(c.x, c.y), c.drag) << c.x << "," << c.y;
    }
}

TEST(InstallerViewTest, UpdatesFromTheTask) {
    ViewState state;
    state.started = true;
    state.detail = "before";

    EXPECT_EQ(applyUpdate(state, progressUpdate(1, 130, "Kopyalanıyor: a.exe")), UpdateEffect::Repaint);
    EXPECT_EQ(state.stage, 1);
    EXPECT_EQ(state.percent, 100);  // clamped
    EXPECT_EQ(state.status, "Kopyalanıyor: a.exe");
    EXPECT_EQ(state.detail, "before");  // an empty detail keeps the old one
    EXPECT_FALSE(state.finished);

    applyUpdate(state, progressUpdate(1, -3, "x"));
    EXPECT_EQ(state.percent, 0);

    ViewState failedState = state;
    applyUpdate(failedState, failureUpdate("Kurulum tamamlanamadı.", "disk dolu"));
    EXPECT_EQ(failedState.stage, 0);
    EXPECT_EQ(failedState.percent, 0);
    EXPECT_EQ(failedState.status, "Kurulum tamamlanamadı.");
    EXPECT_EQ(failedState.detail, "disk dolu");
    EXPECT_TRUE(failedState.finished);
    EXPECT_TRUE(failedState.failed);

    ViewState doneState = state;
    applyUpdate(doneState, completionUpdate("Zenvora Tidora başarıyla kuruldu."));
    EXPECT_EQ(doneState.stage, 3);
    EXPECT_EQ(doneState.percent, 100);
    EXPECT_EQ(doneState.status, "Kurulum tamamlandı.");
    EXPECT_EQ(doneState.detail, "Zenvora Tidora başarıyla kuruldu.");
    EXPECT_TRUE(doneState.finished);
    EXPECT_FALSE(doneState.failed);

    const ViewState beforeClose = doneState;
    Update close = closeUpdate();
    close.detail = "ignored";
    close.finished = true;
    EXPECT_EQ(applyUpdate(doneState, close), UpdateEffect::CloseWindow);
    EXPECT_EQ(doneState.status, beforeClose.status);
    EXPECT_EQ(doneState.detail, beforeClose.detail);
}

TEST(InstallerViewTest, StartingInstallsOnceAndThenCloses) {
    ViewState state;
    // A refused pick is forgotten when installing starts, its reason too: the
    // installation goes into the folder shown, which was never refused.
    state.failed = true;
    state.detail = "bu klasöre doğrudan kurulum güvenli değil: C:\\Users\\A\\Desktop";
    EXPECT_EQ(startInstall(state), StartEffect::StartTask);
    EXPECT_TRUE(state.started);
    EXPECT_FALSE(state.failed);
    EXPECT_EQ(state.detail, std::string(kInstallingDetail));
    EXPECT_EQ(state.stage, 0);
    EXPECT_EQ(state.percent, 1);
    EXPECT_EQ(state.status, "Kurulum başlıyor...");

    EXPECT_EQ(startInstall(state), StartEffect::Nothing);
    applyUpdate(state, failureUpdate("Kurulum konumu uygun değil.", "kök klasör"));
    EXPECT_EQ(startInstall(state), StartEffect::CloseWindow);
    EXPECT_TRUE(state.started);
}

TEST(InstallerViewTest, PickedFolders) {
    ViewState state;
    std::string dir = R"(C:\Users\A\AppData\Local\Programs\Zenvora Tidora)";

    applyPickedFolder(state, dir, R"(C:\)", std::string("sürücü kökü kullanılamaz"));
    EXPECT_EQ(dir, R"(C:\Users\A\AppData\Local\Programs\Zenvora Tidora)");
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(state.status, "Seçilen konum uygun değil.");
    EXPECT_EQ(state.detail, "sürücü kökü kullanılamaz");
    EXPECT_EQ(statusBadge(state).label, "Hata");

    applyPickedFolder(state, dir, R"(D:\Apps)", std::nullopt);
    EXPECT_EQ(dir, R"(D:\Apps)");  // the folder itself, no product folder appended
    EXPECT_FALSE(state.failed);
    EXPECT_EQ(state.status, "Kurulum konumu güncellendi.");
    EXPECT_EQ(state.detail, std::string(kPickedDetail));
    EXPECT_EQ(statusBadge(state).label, "Hazır");
}

TEST(InstallerViewTest, MailboxKeepsOnlyTheNewestUpdate) {
    UpdateMailbox mailbox;
    EXPECT_EQ(mailbox.take(), std::nullopt);
    mailbox.post(progressUpdate(1, 12, "alone"));
    EXPECT_EQ(mailbox.take(), progressUpdate(1, 12, "alone"));
    mailbox.post(progressUpdate(1, 30, "a"));
    mailbox.post(progressUpdate(1, 31, "b"));
    mailbox.post(failureUpdate("Kurulum tamamlanamadı.", "c"));
    EXPECT_EQ(mailbox.take(), failureUpdate("Kurulum tamamlanamadı.", "c"));
    // The two messages posted for the replaced updates find nothing.
    EXPECT_EQ(mailbox.take(), std::nullopt);
    EXPECT_EQ(mailbox.take(), std::nullopt);
}

TEST(InstallerViewTest, MailboxAcrossThreadsEndsWithTheLastUpdate) {
    UpdateMailbox mailbox;
    constexpr int kUpdates = 20000;
    std::thread task([&] {
        for (int i = 0; i < kUpdates; ++i) mailbox.post(progressUpdate(1, i % 100, std::to_string(i)));
        mailbox.post(completionUpdate("bitti"));
    });
    ViewState state;
    state.started = true;
    int lastSeen = -1;
    while (!state.finished) {
        if (const auto update = mailbox.take()) {
            if (!update->finished) {
                const int seen = std::stoi(update->status);
                EXPECT_GT(seen, lastSeen);  // never an older update after a newer one
                lastSeen = seen;
            }
            applyUpdate(state, *update);
        }
    }
    task.join();
    EXPECT_EQ(state.status, "Kurulum tamamlandı.");
    EXPECT_EQ(state.detail, "bitti");
}

// Records the painting as text lines, one per call.
class RecordingCanvas final : public Canvas {
public:
    std::vector<std::string> calls;

    void fillRect(const Rect& r, Rgb colour) override { add("rect", r, colour); }
    void fillRoundRect(const Rect& r, int corner, Rgb colour) override {
        add("round" + std::to_string(corner), r, colour);
    }
    void fillEllipse(const Rect& r, Rgb colour) override { add("ellipse", r, colour); }
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour, int width) override {
        add("line" + std::to_string(width), {x1, y1, x2, y2}, colour);
    }
    void drawText(std::string_view text, const Rect& r, Rgb colour, Font font, unsigned format) override {
        char extra[32];
        std::snprintf(extra, sizeof extra, " f%d 0x%X ", static_cast<int>(font), format);
        add("text", r, colour, extra + std::string(text));
    }
    void drawIcon(int x, int y, int size) override { add("icon", {x, y, x + size, y + size}, 0); }

private:
    void add(const std::string& what, const Rect& r, Rgb colour, const std::string& tail = "") {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d,%d,%d,%d #%06X", what.c_str(), r.left, r.top, r.right, r.bottom,
                      colour);
        calls.push_back(line + tail);
    }
};

std::vector<std::string> painted(const ViewState& state, bool hasLogo) {
    const package::Manifest manifest = manifestWith("Zenvora Tidora", "Zenvora", "1.0.0");
    const std::string dir = R"(C:\Users\A\AppData\Local\Programs\Zenvora Tidora)";
    RecordingCanvas canvas;
    const Layout designed;
    paint(canvas, {state, manifest, dir, "ZT", hasLogo, designed});
    return canvas.calls;
}

using ::testing::Contains;
using ::testing::Not;

TEST(InstallerViewTest, ReadyWindowPaintsTheLayout) {
    const auto calls = painted(ViewState{}, false);
    // Fixed frame, in painting order.
    const std::vector<std::string> head = {
        "rect 0,0,920,620 #F7F9FC",
        "round0 0,0,920,52 #F7F9FC",
        "text 48,13,420,36 #475569 f2 0x8020 Zenvora Tidora Kurulum",
        "text 420,13,620,36 #94A3B8 f2 0x21 Zenvora Installer",
        "round8 824,8,864,38 #EFF6FF",
        "text 824,10,864,34 #475569 f0 0x25 \u2212",
        "round8 868,8,908,38 #FEE2E2",
        "text 868,10,908,34 #B91C1C f0 0x25 \u00D7",
        "round18 24,60,284,560 #0F172A",
        "round13 48,92,96,140 #2563EB",
        "text 48,102,96,132 #FFFFFF f1 0x25 ZV",
        "text 116,98,232,120 #FFFFFF f0 0x20 Zenvora",
        "text 116,124,230,146 #94A3B8 f2 0x20 Installer",
        "ellipse 52,194,76,218 #2563EB",
        "text 52,196,76,217 #FFFFFF f2 0x25 1",
        "text 96,195,242,220 #FFFFFF f0 0x20 Hazırlık",
        "line2 64,224,64,237 #334155",
        "ellipse 52,248,76,272 #334155",
        "text 52,250,76,271 #FFFFFF f2 0x25 2",
        "text 96,249,242,274 #94A3B8 f0 0x20 Dosyalar",
        "line2 64,278,64,291 #334155",
        "ellipse 52,302,76,326 #334155",
        "text 52,304,76,325 #FFFFFF f2 0x25 3",
        "text 96,303,242,328 #94A3B8 f0 0x20 Kısayollar",
        "line2 64,332,64,345 #334155",
        "ellipse 52,356,76,380 #334155",
        "text 52,358,76,379 #FFFFFF f2 0x25 4",
        "text 96,357,242,382 #94A3B8 f0 0x20 Tamamlandı",
        "text 48,472,238,498 #E2E8F0 f0 0x20 Güvenli Kurulum",
        "text 48,500,238,522 #94A3B8 f2 0x20 zenvora.com.tr",
        "round20 320,80,872,484 #FFFFFF",
        "round18 344,106,848,210 #EFF6FF",
        "round13 368,132,424,188 #2563EB",
        "text 368,144,424,176 #FFFFFF f0 0x25 ZT",
        "text 444,126,640,148 #2563EB f2 0x20 Kurulum paketi",
        "text 444,152,818,182 #0F172A f1 0x8020 Zenvora Tidora",
        "text 444,184,818,202 #475569 f2 0x8020 Zenvora  •  v1.0.0",
        "round13 736,120,828,148 #DBEAFE",
        "text 748,120,816,148 #2563EB f2 0x25 Hazır",
        "round14 344,234,848,336 #F8FAFC",
        "text 368,258,560,280 #64748B f2 0x20 Kurulum konumu",
        "text 368,286,720,318 #0F172A f2 0x8010 C:\\Users\\A\\AppData\\Local\\Programs\\Zenvora Tidora",
        "text 344,362,828,388 #0F172A f0 0x8020 Kurulum başlatılmaya hazır.",
        "text 344,392,828,428 #475569 f2 0x8010 Güvenli kurulum motoru paket bütünlüğünü doğruladı. Devam "
        "ettiğinizde dosyalar hedef klasöre kurulacak.",
        "round7 344,436,784,448 #E2E8F0",
        "text 792,431,848,453 #2563EB f3 0x22 %0",
        "text 344,496,640,518 #94A3B8 f2 0x20 Zenvora Installer tarafından hazırlanmıştır.",
        "round8 736,279,828,313 #CBD5E1",
        "round8 737,280,827,312 #FFFFFF",
        "text 748,281,816,311 #0F172A f2 0x25 Konum seç",
        "round8 648,512,748,548 #CBD5E1",
        "round8 649,513,747,547 #FFFFFF",
        "text 660,514,736,546 #0F172A f0 0x25 İptal",
        "round8 768,512,868,548 #CBD5E1",
        "round8 769,513,867,547 #FFFFFF",
        "text 780,514,856,546 #0F172A f0 0x25 Kur",
    };
    EXPECT_EQ(calls, head);
}

TEST(InstallerViewTest, PaintedStatesDifferWhereTheTablesSay) {
    struct Case {
        const char* name;
        ViewState state;
        bool hasLogo;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    ViewState installing;
    installing.started = true;
    installing.stage = 1;
    installing.percent = 42;
    ViewState oneStep = installing;
    oneStep.percent = 1;
    ViewState done = installing;
    applyUpdate(done, completionUpdate("ok"));
    ViewState failed = installing;
    applyUpdate(failed, failureUpdate("Kurulum tamamlanamadı.", "hata"));
    const std::vector<Case> cases = {
        {"installing", installing, false,
         {"round7 344,436,528,448 #2563EB", "text 792,431,848,453 #2563EB f3 0x22 %42",
          "round13 736,120,828,148 #E0F2FE", "text 748,120,816,148 #0EA5E9 f2 0x25 Kuruluyor",
          "ellipse 52,194,76,218 #22C55E", "text 52,196,76,217 #FFFFFF f2 0x25 \u2713",
          "text 96,195,242,220 #E2E8F0 f0 0x20 Hazırlık", "ellipse 52,248,76,272 #2563EB",
          "round8 768,512,868,548 #E2E8F0", "round8 769,513,867,547 #F8FAFC",
          "text 780,514,856,546 #94A3B8 f0 0x25 Kur", "text 748,281,816,311 #94A3B8 f2 0x25 Konum seç",
          "text 660,514,736,546 #94A3B8 f0 0x25 İptal"},
         {"round8 768,512,868,548 #CBD5E1"}},
        {"one percent", oneStep, false, {"round7 344,436,356,448 #2563EB"}, {}},
        {"completed", done, false,
         {"round7 344,436,784,448 #22C55E", "round13 736,120,828,148 #DCFCE7",
          "text 748,120,816,148 #22C55E f2 0x25 Tamamlandı", "ellipse 52,356,76,380 #22C55E",
          "text 52,358,76,379 #FFFFFF f2 0x25 \u2713", "text 780,514,856,546 #0F172A f0 0x25 Kapat",
          // Nothing is left to cancel once the task has run.
          "round8 648,512,748,548 #E2E8F0", "text 660,514,736,546 #94A3B8 f0 0x25 İptal",
          "text 748,281,816,311 #94A3B8 f2 0x25 Konum seç", "text 344,392,828,428 #475569 f2 0x8010 ok",
          "text 792,431,848,453 #2563EB f3 0x22 %100"},
         {"text 660,514,736,546 #0F172A f0 0x25 İptal"}},
        {"failed", failed, false,
         {"round13 736,120,828,148 #FEE2E2", "text 748,120,816,148 #EF4444 f2 0x25 Hata",
          "ellipse 52,194,76,218 #2563EB", "text 780,514,856,546 #0F172A f0 0x25 Kapat",
          "text 660,514,736,546 #94A3B8 f0 0x25 İptal", "text 792,431,848,453 #2563EB f3 0x22 %0"},
         {"round7 344,436,344,448 #EF4444"}},
        {"logo", ViewState{}, true, {"icon 48,92,96,140 #000000"}, {"text 48,102,96,132 #FFFFFF f1 0x25 ZV"}},
    };
    for (const auto& c : cases) {
        const auto calls = painted(c.state, c.hasLogo);
        for (const auto& line : c.present) EXPECT_THAT(calls, Contains(line)) << c.name;
        for (const auto& line : c.absent) EXPECT_THAT(calls, Not(Contains(line))) << c.name;
        // No fill wider than the track, and at most one fill.
        int fills = 0;
        for (const auto& line : calls) fills += line.starts_with("round7 344,436,") && !line.ends_with("#E2E8F0");
        EXPECT_LE(fills, 1) << c.name;
    }
}

TEST(InstallerViewTest, FailedProgressFillIsRed) {
    ViewState state;
    state.started = true;
    state.finished = true;
    state.failed = true;
    state.percent = 50;  // a failure normally resets to 0; the colour rule still holds
    EXPECT_THAT(painted(state, false), Contains("round7 344,436,564,448 #EF4444"));
}

constexpr unsigned kEndEllipsis = 0x8000;  // DT_END_ELLIPSIS

// A font of fixed advance per code point, as wide as the test makes it.
class FixedMeter final : public TextMeter {
public:
    explicit FixedMeter(int advance) : advance_(advance) {}
    int width(std::string_view text, Font font) const override {
        int points = 0;
        for (std::size_t pos = 0; pos < text.size(); ++points) utf::decodeNext(text, pos);
        return points * advance_ * fontLook(font).height / 15;
    }

private:
    int advance_;
};

// The painted texts with their boxes, for a state under a layout.
struct PaintedText {
    std::string text;
    Rect box;
    Font font;
    unsigned format;
};
class TextCanvas final : public Canvas {
public:
    std::vector<PaintedText> texts;
    std::vector<std::pair<Rect, Rgb>> shapes;
    void fillRect(const Rect&, Rgb) override {}
    void fillRoundRect(const Rect& r, int, Rgb colour) override { shapes.emplace_back(r, colour); }
    void fillEllipse(const Rect&, Rgb) override {}
    void drawLine(int, int, int, int, Rgb, int) override {}
    void drawText(std::string_view text, const Rect& r, Rgb, Font font, unsigned format) override {
        texts.push_back({std::string(text), r, font, format});
    }
    void drawIcon(int, int, int) override {}
};

bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(InstallerViewTest, LayoutKeepsItsDesignWhenEveryTextFits) {
    EXPECT_EQ(layOut(FixedMeter(4)), Layout{});
}

// The fault this guards against: a font wider than the one the boxes were
// drawn for (Wine's stand-in for Segoe UI) cut "Tamamlandı" to "amamlan",
// "Konum seç" on both sides and the footer's last letters.
TEST(InstallerViewTest, LaidOutTextsFitTheirBoxesAndBoxesDoNotCollide) {
    ViewState installing;
    startInstall(installing);
    ViewState completed = installing;
    applyUpdate(completed, completionUpdate("ok"));
    ViewState failed = installing;
    applyUpdate(failed, failureUpdate("Kurulum tamamlanamadı.", "hata"));
    const std::pair<const char*, ViewState> states[] = {
        {"ready", ViewState{}}, {"installing", installing}, {"completed", completed}, {"failed", failed}};
    const package::Manifest manifest = manifestWith("Zenvora Tidora", "Zenvora", "1.0.0");
    const std::string dir = R"(C:\Users\A\AppData\Local\Programs\Zenvora Tidora)";
    for (const int advance : {4, 8, 9, 10}) {
        const FixedMeter meter(advance);
        const Layout layout = layOut(meter);
        for (const auto& [name, state] : states) {
            TextCanvas canvas;
            paint(canvas, {state, manifest, dir, "ZT", false, layout});
            for (const PaintedText& t : canvas.texts) {
                if ((t.format & kEndEllipsis) != 0) continue;  // elided on purpose: names, paths, task texts
                const int room = t.box.right - t.box.left;
                const int lines = (t.format & kFormatWrap) != 0 ? 2 : 1;
                EXPECT_LE(meter.width(t.text, t.font), room * lines)
                    << t.text << " in " << name << " at advance " << advance;
            }
        }
        const std::pair<const char*, Rect> boxes[] = {
            {"badge", layout.badge},           {"location button", layout.locationButton},
            {"folder", layout.installDir},     {"cancel button", layout.cancelButton},
            {"install button", layout.installButton}, {"footer", layout.footer},
            {"percent", layout.percent},       {"caption", Rect{444, 126, 640, 148}},
            {"track", Rect{344, 436, 784, 448}}, {"product name", Rect{444, 152, 818, 182}},
        };
        for (std::size_t i = 0; i < std::size(boxes); ++i) {
            for (std::size_t j = i + 1; j < std::size(boxes); ++j) {
                EXPECT_FALSE(overlaps(boxes[i].second, boxes[j].second))
                    << boxes[i].first << " and " << boxes[j].first << " at advance " << advance;
            }
        }
        // What is clicked is what is painted.
        const auto centre = [](const Rect& r) { return std::pair{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
        const auto [lx, ly] = centre(layout.locationButton);
        EXPECT_EQ(areaAt(layout, layout.locationButton.left, ly), Area::Location) << advance;
        EXPECT_EQ(areaAt(layout, lx, ly), Area::Location);
        EXPECT_EQ(areaAt(layout, layout.cancelButton.left, layout.cancelButton.top), Area::Cancel) << advance;
        EXPECT_EQ(areaAt(layout, layout.installButton.left, layout.installButton.bottom), Area::Install) << advance;
        EXPECT_EQ(areaAt(layout, layout.cancelButton.left - 1, layout.cancelButton.top), Area::None) << advance;
    }
}

}  // namespace
}  // namespace tidora::installer::view
