// A room window asked to be smaller than its control bar needs keeps the
// size at which the bar's buttons stand apart, for every room and role.
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/rooms/support/EveryRoomFixture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace platform;
using roomtest::RoomCase;
using testsupport::RoomKind;

namespace {

class RoomMinimumSizeTest : public roomtest::EveryRoomFixture {
protected:
    static std::shared_ptr<View> controlBarIn(const std::shared_ptr<View>& view)
    {
        if (!view)
            return nullptr;
        if (view->className() == "YBControlBar" || view->className() == "ZRControlBar")
            return view;
        for (const auto& sub : view->subviews())
            if (auto found = controlBarIn(sub))
                return found;
        return nullptr;
    }

    // The bar's shown buttons and lines that overlap another or stick out
    // of the bar, by name; empty when they all stand apart inside it.
    static std::string crowdedParts(Window& window)
    {
        window.layoutIfNeeded();
        auto bar = controlBarIn(window.contentView());
        auto strip = bar && !bar->subviews().empty() ? bar->subviews().front() : nullptr;
        if (!strip)
            return "no control bar";
        std::vector<std::shared_ptr<View>> shown;
        for (const auto& part : strip->subviews())
            if (!part->isHidden() && !part->frame().isEmpty())
                shown.push_back(part);
        auto name = [](const View& view) { return view.identifier().empty() ? view.className() : view.identifier(); };
        std::ostringstream crowded;
        for (std::size_t a = 0; a < shown.size(); ++a) {
            const Rect& frame = shown[a]->frame();
            if (frame.minX() < 0 || frame.maxX() > strip->bounds().width())
                crowded << name(*shown[a]) << " sticks out; ";
            for (std::size_t b = a + 1; b < shown.size(); ++b)
                if (frame.intersects(shown[b]->frame()))
                    crowded << name(*shown[a]) << " over " << name(*shown[b]) << "; ";
        }
        return crowded.str();
    }
};

TEST_P(RoomMinimumSizeTest, AWindowAskedToBe790By500KeepsItsBarsButtonsApart)
{
    auto window = openAs(GetParam());
    ASSERT_TRUE(window);
    const Size least = window->minSize();
    ASSERT_FALSE(least.isEmpty()) << "the room window has no minimum size";
    RecordProperty("minimum", std::to_string(least.width) + "x" + std::to_string(least.height));
    EXPECT_EQ(crowdedParts(*window), "") << "at the window's first size";

    const double top = window->frame().maxY();
    window->setFrame({ window->frame().x(), top - 500, 790, 500 });
    EXPECT_GE(window->frame().width(), least.width);
    EXPECT_GE(window->frame().height(), least.height);
    EXPECT_EQ(window->frame().maxY(), top) << "the window did not keep its top edge";
    EXPECT_EQ(crowdedParts(*window), "") << "at " << window->frame().width() << " by " << window->frame().height();

    // The minimum is the narrowest fit, not a wide guess: the bar's parts
    // stand apart at it, and some meet a few points narrower. A borderless
    // strip (the sharer's) is sized by the room alone.
    window->setFrame({ window->frame().x(), top - least.height, least.width, least.height });
    EXPECT_EQ(window->frame().size, least);
    EXPECT_EQ(crowdedParts(*window), "") << "at the minimum size";
    const unsigned style = window->styleMask();
    window->setStyleMask(style & ~WindowStyle::Resizable);
    window->setFrame({ window->frame().x(), top - least.height, least.width - 4, least.height });
    EXPECT_EQ(window->frame().width(), least.width - 4);
    EXPECT_NE(crowdedParts(*window), "") << "the minimum width " << least.width << " has room to spare";
    window->setStyleMask(style);
}

INSTANTIATE_TEST_SUITE_P(EveryRoom, RoomMinimumSizeTest,
    ::testing::Values(RoomCase { "ClassroomTeacher", RoomKind::Classroom, "732001" },
        RoomCase { "ClassroomStudent", RoomKind::Classroom, "732010" },
        RoomCase { "SmallClassTeacher", RoomKind::SmallClass, "732001" },
        RoomCase { "OneToOneTeacher", RoomKind::OneToOne, "732101" }),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

} // namespace
