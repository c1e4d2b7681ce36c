/*
 * Builds the volume panel. initialize styles the layer and adds one slider drawn by a
 * ZRSliderCells, and the slider's value starts at the system volume. Moving the slider sets the
 * system volume and tells the delegate, while setVolumeForSlider moves the knob from outside on
 * the main queue.
 */
#include "shell/widgets/ZRSliderView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Slider.h"
#include "services/util/SystemVolume.h"
#include "shell/widgets/ZRSliderCells.h"

#include <cstdio>

using namespace platform;

namespace {

constexpr double kSliderWidth = 15;
constexpr double kSliderHeight = 170;
constexpr double kSliderBottom = 10;

// Formats one value with snprintf into a 64-byte buffer; longer output is cut off.
std::string printed(const char* format, auto value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

ZRSliderView::ZRSliderView(Rect frame)
    : View(frame)
{
}

void ZRSliderView::initialize()
{
    View::initialize();
    setWantsLayer(true);
    layer().setBackgroundColor(Color::rgb255(31, 31, 31));
    layer().setCornerRadius(4);
    layer().setOpacity(0.85);
    setupSubViews();
    layoutSubViews();
}

void ZRSliderView::setupSubViews()
{
    m_volumeSliderCell = std::make_shared<ZRSliderCells>();
    // Taller than wide, so the slider lies vertically.
    m_volumeSlider = create<Slider>(
        Rect { (frame().width() - kSliderWidth) / 2, kSliderBottom, kSliderWidth, kSliderHeight });
    m_volumeSlider->setCell(m_volumeSliderCell);
    addSubview(m_volumeSlider);
    m_volumeSlider->setWantsLayer(true);
    m_volumeSlider->setSliderType(0);
    m_volumeSlider->setTickMarkPosition(1);
    m_volumeSlider->setNumberOfTickMarks(0);
    m_volumeSlider->setAllowsTickMarkValuesOnly(true);
    // The range 0 to 1 matches the system volume that is read and written.
    m_volumeSlider->setMinValue(0);
    m_volumeSlider->setMaxValue(1);
    m_volumeSlider->setStringValue(printed("%f", 0.0));
    m_volumeSlider->setAction(bindAction(weakAs<ZRSliderView>(), &ZRSliderView::sliderAction));
    // Set last, so it replaces the "0.000000" string value set above.
    m_volumeSlider->setDoubleValue(SystemVolume::getSystemVolume());
}

void ZRSliderView::sliderAction(Slider& slider)
{
    // integerValue cuts the value to an integer, so on this range the delegate gets 0 below the
    // top and 1 at the top.
    long value = slider.integerValue();
    float fvalue = slider.floatValue();
    Log::write("sliderAction value： " + std::to_string(value) + " fvalue： " + printed("%f", fvalue));
    SystemVolume::setSystemVolume(fvalue);
    // The delegate is held weakly, so a delegate that is gone is not told.
    if (auto listener = delegate())
        listener->updateLocalVolume(value);
}

void ZRSliderView::setVolumeForSlider(double volume)
{
    Log::write("sliderAction");
    // The block holds the view weakly, so a panel freed before the block runs is left alone.
    dispatchMain([weakSelf = weakAs<ZRSliderView>(), volume] {
        auto self = weakSelf.lock();
        if (!self || !self->m_volumeSlider)
            return;
        self->m_volumeSlider->setDoubleValue(volume);
        // Redraws the slider now, so the cell draws the fill for the new value.
        self->m_volumeSlider->display();
    });
}
