#include "platform/ui/TextEngine.h"
#include "platform/ui/TextField.h"
#include "shell/messages/ToastUtils.h"
#include "tests/platform/ui/UIFixture.h"

#include <thread>

using namespace platform;

namespace {

class ToastUtilsTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        TextEngine::useFixedMetrics();
        window = makeWindow({ 100, 100, 800, 600 });
    }

    static bool onScreen(const std::shared_ptr<TextField>& toast) { return toast->superview() != nullptr; }

    std::shared_ptr<Window> window;
};

TEST_F(ToastUtilsTest, NewerToastReplacesOlderAndEachFadeRemovesOnlyItsOwnToast)
{
    ToastUtils::showToast("first", true);
    advance(3);
    ToastUtils::showToast("second", true);
    auto toasts = ToastUtils::toasts();
    ASSERT_EQ(toasts.size(), 2u);
    auto first = toasts[0];
    auto second = toasts[1];
    EXPECT_FALSE(onScreen(first));
    EXPECT_TRUE(onScreen(second));
    EXPECT_EQ(second->stringValue(), "second");

    // The first toast's fade runs from 4 s to 5 s; it must leave the newer toast alone.
    advance(1.999);
    EXPECT_EQ(ToastUtils::toasts().size(), 2u);
    advance(0.001);
    EXPECT_EQ(ToastUtils::toasts(), std::vector { second });
    EXPECT_TRUE(onScreen(second));
    EXPECT_DOUBLE_EQ(second->layer().presentationOpacity(), 1.0);

    // The second fades from 7 s and is gone at 8 s.
    advance(2.5);
    EXPECT_NEAR(second->layer().presentationOpacity(), 0.5, 1e-9);
    advance(0.5);
    EXPECT_TRUE(ToastUtils::toasts().empty());
    EXPECT_FALSE(onScreen(second));
}

TEST_F(ToastUtilsTest, ToastIsSizedByItsTextAndPlacedAtTheChosenEdge)
{
    // The fixed metrics give "Hello" at 16 points a 40 by 16 box.
    EXPECT_EQ(ToastUtils::getToastViewFrameWithMessage("Hello", true), (Rect { 380, 579, 40, 16 }));
    EXPECT_EQ(ToastUtils::getToastViewFrameWithMessage("Hello", false), (Rect { 380, 5, 40, 16 }));
    // A long text wraps within 400 points: five of these 72-point words fit on a line.
    std::string words;
    for (int i = 0; i < 10; ++i)
        words += i ? " abcdefghi" : "abcdefghi";
    Rect wrapped = ToastUtils::getToastViewFrameWithMessage(words, true);
    EXPECT_EQ(wrapped.size, (Size { 392, 32 }));

    ToastUtils::showToast("Hello", false);
    auto toast = ToastUtils::toasts().back();
    EXPECT_EQ(toast->superview(), window->contentView());
    EXPECT_EQ(toast->frame(), (Rect { 380, 5, 40, 16 }));
    EXPECT_FALSE(toast->isEditable());
    EXPECT_EQ(toast->textColor(), Color::white());
    EXPECT_EQ(toast->layer().cornerRadius(), 4);
}

TEST_F(ToastUtilsTest, ToastFromAnotherThreadGoesToTheTop)
{
    std::thread([] { ToastUtils::showToast("from a worker", false); }).join();
    EXPECT_TRUE(ToastUtils::toasts().empty());
    ASSERT_TRUE(waitUntil([] { return !ToastUtils::toasts().empty(); }));
    auto toast = ToastUtils::toasts().back();
    EXPECT_EQ(toast->frame().maxY(), 600 - 5);
}

TEST_F(ToastUtilsTest, RemoveAllTakesToastsAwayAtOnceAndLateFadesAreHarmless)
{
    ToastUtils::removeAllToasts(); // an empty list is fine
    ToastUtils::showToast("one", true);
    ToastUtils::showToast("two", true);
    auto toasts = ToastUtils::toasts();
    ToastUtils::removeAllToasts();
    EXPECT_TRUE(ToastUtils::toasts().empty());
    for (const auto& toast : toasts)
        EXPECT_FALSE(onScreen(toast));

    // The scheduled fades still start on the removed labels, and a toast
    // shown meanwhile keeps its own time.
    advance(3.5);
    ToastUtils::showToast("three", true);
    advance(1.5);
    ASSERT_EQ(ToastUtils::toasts().size(), 1u);
    EXPECT_EQ(ToastUtils::toasts().back()->stringValue(), "three");
    advance(3.5);
    EXPECT_TRUE(ToastUtils::toasts().empty());
}

TEST_F(ToastUtilsTest, HostIsTheTallestLivingWindowSeenSoFar)
{
    auto tall = makeWindow({ 0, 0, 300, 700 });
    EXPECT_EQ(ToastUtils::getHostWindow(), tall);
    // A shorter window made later does not take over.
    auto shorter = makeWindow({ 0, 0, 300, 200 });
    EXPECT_EQ(ToastUtils::getHostWindow(), tall);

    // The host is not kept alive by the toasts: once it is gone, the
    // tallest of the remaining windows hosts them.
    tall->close();
    tall.reset();
    EXPECT_EQ(ToastUtils::getHostWindow(), window);
}

TEST_F(ToastUtilsTest, HostIsChosenAmongVisibleWindowsOnly)
{
    // A taller window hosted toasts once and is then kept hidden.
    auto room = makeWindow({ 0, 0, 1200, 900 });
    EXPECT_EQ(ToastUtils::getHostWindow(), room);
    room->orderOut();
    EXPECT_EQ(ToastUtils::getHostWindow(), window);
    ToastUtils::showToast("Hello", true);
    EXPECT_EQ(ToastUtils::toasts().back()->window(), window);
}

TEST_F(ToastUtilsTest, ToastWithoutAnyWindowIsHarmless)
{
    window->close();
    window.reset();
    ToastUtils::showToast("nowhere", true);
    ASSERT_EQ(ToastUtils::toasts().size(), 1u);
    EXPECT_EQ(ToastUtils::toasts().back()->frame().y(), -16 - 5);
    advance(5);
    EXPECT_TRUE(ToastUtils::toasts().empty());
}

} // namespace
