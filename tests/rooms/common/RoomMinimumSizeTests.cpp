// A room window asked to be smaller than its control bar needs keeps the
// size at which the bar's buttons stand apart, for every room and role.
#include "app/LayoutRegistrations.h"
#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace platform;
using testsupport::RoomKind;

namespace {

struct RoomCase {
    const char* name;
    RoomKind kind;
    const char* code;
};

void PrintTo(const RoomCase& room, std::ostream* out) { *out << room.name; }

class RoomMinimumSizeTest : public testsupport::ProcessFixture, public ::testing::WithParamInterface<RoomCase> {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        m_ui.emplace();
        Application::shared().finishLaunching();
        registerApplicationLayouts();
        m_service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        ASSERT_TRUE(m_service->start(0));
        LessonServiceAddress::setBaseUrl(m_service->baseUrl());
        QVRequestModel::sharedInstance()->setTimeoutInterval(testsupport::kLocalServiceAnswerBound);
        QVHttpClient::sharedInstance()->setSynchronousTimeout(testsupport::kLocalServiceAnswerBound);
    }
    void TearDown() override
    {
        m_room.reset();
        m_ui.reset();
        ProcessFixture::TearDown();
        m_service.reset();
    }

    std::shared_ptr<Window> openAs(const RoomCase& room)
    {
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode(room.code, [&](bool succeeded) { taken = succeeded; });
        if (!waitUntil([&] { return taken.has_value(); }) || !*taken)
            return nullptr;
        m_room = testsupport::openRoom(room.kind);
        advance(0.5);
        m_ui->settle();
        return m_room ? m_room->window() : nullptr;
    }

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

private:
    std::optional<UIDriver> m_ui;
    std::unique_ptr<lessonservice::LessonService> m_service;
    std::shared_ptr<WindowController> m_room;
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
