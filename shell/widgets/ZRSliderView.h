#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {
class Slider;
}
class ZRSliderCells;

// Hears the volume panel's slider moves.
class ZRSliderViewDelegate {
public:
    virtual ~ZRSliderViewDelegate() = default;
    // The slider's value cut to an integer (0 or 1 for the volume range).
    virtual void updateLocalVolume(long) { }
};

// The volume panel a room shows above its volume button: a dark rounded
// panel with one vertical slider bound to the system output volume.
class ZRSliderView : public platform::View {
public:
    explicit ZRSliderView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "ZRSliderView"; }

    std::shared_ptr<platform::Slider> volumeSlider() const { return m_volumeSlider; }
    void setVolumeSlider(std::shared_ptr<platform::Slider> slider) { m_volumeSlider = std::move(slider); }
    std::shared_ptr<ZRSliderCells> volumeSliderCell() const { return m_volumeSliderCell; }
    void setVolumeSliderCell(std::shared_ptr<ZRSliderCells> cell) { m_volumeSliderCell = std::move(cell); }
    std::shared_ptr<ZRSliderViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ZRSliderViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The slider moved: sets the system volume and tells the delegate.
    void sliderAction(platform::Slider& slider);
    // Moves the knob to `volume` (0 to 1) and redraws it. Callable from any
    // thread: the slider is touched on the main queue only.
    void setVolumeForSlider(double volume);

private:
    void setupSubViews();
    void layoutSubViews() { }

    std::shared_ptr<platform::Slider> m_volumeSlider;
    std::shared_ptr<ZRSliderCells> m_volumeSliderCell;
    std::weak_ptr<ZRSliderViewDelegate> m_delegate;
};
