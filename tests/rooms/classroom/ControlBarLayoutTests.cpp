/*
 * Checks where the classroom control bar places its parts for each identity and share permission,
 * in the normal bar, the sharer's 656-wide strip and the viewer's layout, and after each resets.
 * Every test builds a bar with the fixture's hostBar, switches layout through the bar's own update
 * methods, then reads each shown part's horizontal extent in bar coordinates. Those spans are
 * compared with expected maps, checked pairwise for overlap, checked for full 56-point height and
 * titles that fit, and some are also written as PNG pictures.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/common/ControlBarColors.h"
#include "tests/rooms/classroom/ControlBarFixture.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using Spans = std::map<std::string, Span>;

class ControlBarLayoutTest : public ControlBarFixture {
protected:
    // Every part the bar put in, by name.
    std::vector<std::pair<std::string, std::shared_ptr<platform::View>>> parts()
    {
        std::vector<std::pair<std::string, std::shared_ptr<platform::View>>> all {
            { "mute", bar->buttonMute() }, { "micMenu", bar->localMicSelector() },
            { "camera", bar->localVideoSwitch() }, { "cameraMenu", bar->localVideoSelector() },
            { "leftLine", bar->leftLineView() }, { "allMute", bar->allMuteBtn() },
            { "allUnmute", bar->allUnmuteBtn() }, { "rightLine", bar->rightLineView() },
            { "layout", bar->localLayoutBtn() }, { "share", bar->shareScreenBtn() },
            { "volume", bar->localVolumeBtn() }, { "remote", bar->shutRemoteVideoBtn() },
            { "whiteboard", bar->baibanBtn() }, { "clock", bar->timeTipsButton() },
            { "finish", bar->finishClassBtn() },
        };
        // Parts the bar never placed in its own view tree are dropped, so every later check skips
        // them.
        std::erase_if(all, [&](const auto& part) { return !part.second->isDescendantOf(*bar); });
        return all;
    }

    // The spans of the parts shown now.
    Spans visibleSpans()
    {
        // Settling first makes the frames reflect the layout just requested.
        settle();
        Spans spans;
        for (const auto& [name, part] : parts()) {
            // Hidden parts are left out, so the expected maps list shown parts only.
            if (!part->isHidden())
                spans[name] = span(*part);
        }
        return spans;
    }

    static void expectNoOverlap(const Spans& spans)
    {
        // Each pair is checked once. Touching spans pass: mute's 16–72 and micMenu's 72–102 meet
        // at 72 without overlapping.
        for (auto a = spans.begin(); a != spans.end(); ++a)
            for (auto b = std::next(a); b != spans.end(); ++b)
                EXPECT_TRUE(a->second.to <= b->second.from || b->second.to <= a->second.from)
                    << a->first << " " << a->second << " overlaps " << b->first << " " << b->second;
    }

    // Each shown title fits its button: none is cut at its ends.
    void expectTitlesFit()
    {
        for (const auto& [name, part] : parts()) {
            auto button = std::dynamic_pointer_cast<platform::Button>(part);
            // Separator lines are not Buttons, and empty titles have nothing to measure.
            if (!button || part->isHidden() || button->title().empty())
                continue;
            EXPECT_LE(platform::sizeOfText(button->attributedTitle()).width, part->bounds().width())
                << name << " \"" << button->title() << "\"";
        }
    }

    void expectFullHeight()
    {
        for (const auto& [name, part] : parts()) {
            auto rect = part->convertRectToView(part->bounds(), bar.get());
            // Separators must be 1 wide and 24 high at y 16, centred in the bar since 16 + 24 + 16
            // = 56. Their x is taken from themselves and not checked.
            if (name.ends_with("Line")) {
                EXPECT_EQ(rect, (platform::Rect { rect.minX(), 16, 1, 24 })) << name;
            } else if (!part->isHidden()) {
                EXPECT_EQ(rect.height(), 56) << name;
            }
        }
    }

    void writePng(const std::string& name)
    {
        settle();
        const char* dir = std::getenv("SAMPLE_PNG_DIR");
        // SAMPLE_PNG_DIR, when set, collects the pictures; otherwise they go to the fixture's
        // temporary directory.
        auto path = (dir ? std::filesystem::path(dir) : tempDir()) / name;
        ASSERT_TRUE(platform::renderWindowToPng(*window, path, 1)) << path;
    }
};

// Finish ends at 1424, 16 points in from the 1440 edge, matching mute's 16-point start at the
// left.
const Spans kEnds {
    { "mute", { 16, 72 } }, { "micMenu", { 72, 102 } }, { "clock", { 1204, 1314 } }, { "finish", { 1334, 1424 } }
};

Spans with(Spans spans, const Spans& more)
{
    // std::map::insert keeps keys already present, so a key that is in both maps keeps its value
    // from spans.
    spans.insert(more.begin(), more.end());
    return spans;
}

TEST_F(ControlBarLayoutTest, TheNormalBarOnA1440WideWindow)
{
    // Widths used below: layout 78, share 88, volume 74, remote 92. A layout without the share
    // button is 88 shorter.
    const Spans camera { { "camera", { 115, 171 } }, { "cameraMenu", { 171, 201 } } };
    const Spans teacherPair { { "leftLine", { 235, 236 } }, { "allMute", { 271, 341 } }, { "allUnmute", { 341, 411 } },
        { "rightLine", { 446, 447 } } };
    struct Case {
        const char* identity;
        const char* share;
        Spans expected;
    } cases[] = {
        { "1", "1",
            with(with(with(kEnds, camera), teacherPair),
                { { "layout", { 642, 720 } }, { "share", { 720, 808 } }, { "volume", { 808, 882 } },
                    { "remote", { 882, 974 } } }) },
        { "1", "0",
            with(with(with(kEnds, camera), teacherPair),
                { { "layout", { 642, 720 } }, { "volume", { 720, 794 } }, { "remote", { 794, 886 } } }) },
        { "0", "1",
            with(with(kEnds, camera),
                { { "layout", { 554, 632 } }, { "share", { 632, 720 } }, { "volume", { 720, 794 } },
                    { "remote", { 794, 886 } } }) },
        { "3", "0",
            with(with(kEnds, camera), { { "layout", { 568, 646 } }, { "volume", { 646, 720 } }, { "remote", { 720, 812 } } }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + "/" + c.share);
        account(c.identity, std::string(c.share));
        hostBar();
        auto spans = visibleSpans();
        EXPECT_EQ(spans, c.expected);
        expectNoOverlap(spans);
        expectFullHeight();
        expectTitlesFit();
        // The hidden whiteboard button waits at the left edge.
        if (bar->isShareScreen()) {
            EXPECT_EQ(span(*bar->baibanBtn()), (Span { 0, 56 }));
        }
        // hostBar builds a new window per case, so each old one is closed.
        window->close();
    }
}

TEST_F(ControlBarLayoutTest, TheSharersStripFitsThe656WideWindowWithoutOverlaps)
{
    struct Case {
        const char* identity;
        Spans expected;
    } cases[] = {
        { "1",
            { { "mute", { 16, 72 } }, { "micMenu", { 72, 102 } }, { "volume", { 102, 176 } },
                { "allMute", { 176, 254 } }, { "allUnmute", { 254, 332 } }, { "whiteboard", { 332, 388 } },
                { "clock", { 420, 530 } }, { "finish", { 550, 640 } } } },
        { "0",
            { { "mute", { 16, 72 } }, { "micMenu", { 72, 102 } }, { "volume", { 102, 176 } },
                { "whiteboard", { 176, 232 } }, { "clock", { 420, 530 } }, { "finish", { 550, 640 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        account(c.identity, std::string("1"));
        hostBar(656, 56);
        // In the strip, the teacher's all-mute buttons grow to 78 wide each (70 in the normal
        // bar). The clock and finish sit at the same distance from the 656 edge as from 1440 in
        // the normal bar.
        bar->activeUpdateLayoutForShareScreen();
        auto spans = visibleSpans();
        EXPECT_EQ(spans, c.expected);
        expectNoOverlap(spans);
        expectFullHeight();
        expectTitlesFit();
        // In the strip, the finish button carries the stop-share title in red.
        EXPECT_EQ(bar->finishClassBtn()->attributedTitle().string(), bar->titles().stopShareScreenButtonTitle);
        EXPECT_EQ(bar->finishClassBtn()->attributedTitle().attributesAt(0).effectiveColor(), ControlBarColors::red());
        writePng(std::string("control-bar-sharer-") + (c.identity[0] == '1' ? "teacher" : "student") + ".png");
        window->close();
    }
}

TEST_F(ControlBarLayoutTest, AViewerKeepsMicrophoneVolumeClockAndFinishThenTheNormalBarComesBack)
{
    account("1", "1");
    hostBar(1440, 56);
    writePng("control-bar-normal-teacher.png");
    auto normal = visibleSpans();
    auto finishTitle = bar->finishClassBtn()->attributedTitle().string();

    // The viewer layout keeps only the shared ends plus volume, moved to 102–176 right after the
    // mic menu. The bottom view still spans the full 1440.
    bar->passiveUpdateLayoutForShareScreen();
    auto viewer = visibleSpans();
    EXPECT_EQ(viewer, with(kEnds, { { "volume", { 102, 176 } } }));
    EXPECT_EQ(bar->finishClassBtn()->attributedTitle().string(), finishTitle);
    EXPECT_EQ(span(*bar->bottomView()), (Span { 0, 1440 }));
    writePng("control-bar-viewer-teacher.png");

    // Resetting from the viewer layout gives back the spans measured before it.
    bar->resetUpdateLayoutForEndShareScreen();
    EXPECT_EQ(visibleSpans(), normal);
    EXPECT_TRUE(bar->baibanBtn()->isHidden());

    // From the sharer's strip back to normal: the finish button reads its own
    // title again, the whiteboard hides and the share button returns.
    bar->activeUpdateLayoutForShareScreen();
    EXPECT_FALSE(bar->baibanBtn()->isHidden());
    bar->resetUpdateLayoutForEndShareScreen();
    EXPECT_EQ(visibleSpans(), normal);
    EXPECT_EQ(bar->finishClassBtn()->attributedTitle().string(), bar->titles().closeClassButtonTitle);
    EXPECT_TRUE(bar->baibanBtn()->isHidden());
    EXPECT_FALSE(bar->shareScreenBtn()->isHidden());
    // All-mute returns from its strip span of 176–254 to its normal 271–341.
    EXPECT_EQ(span(*bar->allMuteBtn()), (Span { 271, 341 }));
    writePng("control-bar-reset-teacher.png");
}

TEST_F(ControlBarLayoutTest, AStudentsNormalBarAsAPicture)
{
    account("0", "0");
    // TearDown sets the language back to English, so this Chinese rendering does not affect later
    // tests.
    platform::Localization::shared().setLanguage("zh");
    hostBar(1080, 56);
    bar->updateTimeInfoAndStatus(3725, 2);
    writePng("control-bar-normal-student-zh.png");
}

} // namespace
