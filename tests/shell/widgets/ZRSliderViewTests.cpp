/*
 * Tests the volume panel: a vertical slider that starts at the system output volume, the white
 * fill its custom cell draws, and the action that writes the volume back and tells a delegate.
 * Each test adds a simulated default output device at 0.25 before building the panel, so the
 * slider's start value comes from that device.
 */
#include "platform/audio/AudioSystem.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/Slider.h"
#include "shell/widgets/ZRSliderCells.h"
#include "shell/widgets/ZRSliderView.h"
#include "tests/platform/ui/UIFixture.h"

#include <thread>

using namespace platform;

namespace {

// Records, in order, each volume the panel reports.
class VolumeListener : public ZRSliderViewDelegate {
public:
    void updateLocalVolume(long volume) override { heard.push_back(volume); }
    std::vector<long> heard;
};

class ZRSliderViewTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        // The device is added as the default before the panel exists, because the panel reads the
        // volume when it is built.
        device = AudioSystem::shared().addOutputDevice({ .volume = 0.25f }, true);
        panel = create<ZRSliderView>(Rect { 0, 0, 40, 190 });
    }

    // The white fill the cell draws over the grey track.
    Rect whiteFill()
    {
        RecordingPainter painter;
        // Drawing into a recording painter lets the test read back the fill rectangle; the white
        // fill is told apart from the grey track by its colour.
        panel->volumeSlider()->draw(painter, panel->volumeSlider()->bounds());
        for (const auto& fill : painter.commandsOf(RecordingPainter::Command::Kind::FillPath))
            if (fill.color == Color::white())
                return fill.rect;
        ADD_FAILURE() << "no white fill";
        return {};
    }

    AudioDeviceID device { 0 };
    std::shared_ptr<ZRSliderView> panel;
};

TEST_F(ZRSliderViewTest, PanelHoldsACentredVerticalSliderAtTheSystemVolume)
{
    EXPECT_EQ(panel->layer().backgroundColor(), Color::rgb255(31, 31, 31));
    EXPECT_EQ(panel->layer().cornerRadius(), 4);
    EXPECT_EQ(panel->layer().opacity(), 0.85);
    auto slider = panel->volumeSlider();
    ASSERT_TRUE(slider);
    // A 15-wide slider in the 40-wide panel leaves 12.5 on each side, and 170 in height leaves 10
    // above and below.
    EXPECT_EQ(slider->frame(), (Rect { 12.5, 10, 15, 170 }));
    EXPECT_TRUE(slider->isVertical());
    EXPECT_EQ(slider->cell(), panel->volumeSliderCell());
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.25);
}

TEST_F(ZRSliderViewTest, WhiteFillGrowsFromTheBottomWithTheValue)
{
    auto slider = panel->volumeSlider();
    slider->setDoubleValue(0);
    EXPECT_EQ(whiteFill().height(), 0);
    slider->setDoubleValue(1);
    Rect full = whiteFill();
    // At full value the 170-point track loses 4 points at each end, giving a height of 162
    // starting at y 4.
    EXPECT_EQ(full.height(), 170 - 8);
    EXPECT_EQ(full.y(), 4);
    slider->setDoubleValue(0.5);
    Rect half = whiteFill();
    // Half of 162 is 81, and the fill's maxY matches the full fill's, so the fill is anchored at
    // that end.
    EXPECT_EQ(half.height(), 81);
    EXPECT_EQ(half.maxY(), full.maxY());
}

TEST_F(ZRSliderViewTest, MovingTheSliderSetsTheSystemVolumeAndTellsTheDelegate)
{
    auto listener = std::make_shared<VolumeListener>();
    panel->setDelegate(listener);
    auto slider = panel->volumeSlider();
    slider->setDoubleValue(0.3);
    slider->sendAction();
    EXPECT_FLOAT_EQ(AudioSystem::shared().volume(device).value(), 0.3f);
    slider->setDoubleValue(1);
    slider->sendAction();
    // The values 0.3 and 1 reach the delegate as 0 and 1: the fraction is dropped when the volume
    // becomes a long.
    EXPECT_EQ(listener->heard, (std::vector<long> { 0, 1 }));
    EXPECT_TRUE(log().contains("sliderAction value： 1 fvalue： 1.000000"));

    // Without an output device the knob stays where the user put it.
    AudioSystem::shared().removeOutputDevice(device);
    slider->setDoubleValue(0.6);
    slider->sendAction();
    // With no output device the volume cannot be written, and the slider is not moved back.
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.6);
}

TEST_F(ZRSliderViewTest, KnobMovedFromAnotherThreadChangesOnTheMainQueue)
{
    // The call comes from a worker thread and is posted to the main queue. Right after join the
    // slider still shows 0.25, until waitUntil runs the loop.
    std::thread([panel = panel] { panel->setVolumeForSlider(0.8); }).join();
    EXPECT_DOUBLE_EQ(panel->volumeSlider()->doubleValue(), 0.25);
    ASSERT_TRUE(waitUntil([&] { return panel->volumeSlider()->doubleValue() == 0.8; }));
}

} // namespace
