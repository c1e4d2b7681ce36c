#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The drawing properties of a layer-backed view: background, border, corner
// radius, clipping and opacity, plus the animations running on them.
class Layer {
public:
    explicit Layer(std::function<void()> changed = {})
        : m_changed(std::move(changed))
    {
    }
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const Color& backgroundColor() const { return m_background; }
    void setBackgroundColor(const Color& color);
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    // The model value; what is drawn is presentationOpacity().
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // --- animations
    // Starts `animation` now; `key` (may be empty) names it for removal.
    void addAnimation(const std::shared_ptr<BasicAnimation>& animation, const std::string& key = {});
    // Removes every animation; those not yet finished tell their delegate
    // that they stopped unfinished.
    void removeAllAnimations();
    void removeAnimation(const std::string& key);
    std::vector<std::shared_ptr<BasicAnimation>> animations() const;
    // The opacity on screen now, with running and filled animations applied.
    double presentationOpacity() const;

private:
    struct Running {
        std::shared_ptr<BasicAnimation> animation;
        std::string key;
        double begin { 0 };
        bool finished { false };
        std::shared_ptr<Timer> endTimer;
    };
    void finish(BasicAnimation* animation);
    void changed()
    {
        if (m_changed)
            m_changed();
    }

    std::function<void()> m_changed;
    Color m_background { Color::clear() };
    Color m_borderColor { Color::black() };
    double m_borderWidth { 0 };
    double m_cornerRadius { 0 };
    bool m_masksToBounds { false };
    double m_opacity { 1 };
    std::vector<Running> m_running;
};

} // namespace platform
