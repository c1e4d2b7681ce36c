#pragma once

#include "platform/ui/Object.h"

#include <memory>
#include <string>

namespace platform {

class BasicAnimation;

// Hears when a layer animation starts and stops. `finished` is false when
// the animation was removed before its end.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(BasicAnimation&) { }
    virtual void animationDidStop(BasicAnimation&, bool /*finished*/) { }
};

// What a finished animation leaves on screen: Removed shows the layer's own
// value again, Forwards keeps the final value (while the animation stays on
// the layer).
enum class FillMode { Removed, Forwards, Backwards, Both };

// A linear animation of one numeric layer property ("opacity") from a value
// to another, timed by the main run loop's clock.
class BasicAnimation : public Object {
public:
    explicit BasicAnimation(std::string keyPath)
        : m_keyPath(std::move(keyPath))
    {
    }
    static std::shared_ptr<BasicAnimation> withKeyPath(const std::string& keyPath)
    {
        return std::make_shared<BasicAnimation>(keyPath);
    }

    const std::string& keyPath() const { return m_keyPath; }
    double fromValue() const { return m_from; }
    void setFromValue(double value) { m_from = value; }
    double toValue() const { return m_to; }
    void setToValue(double value) { m_to = value; }
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }
    std::shared_ptr<AnimationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { m_delegate = std::move(delegate); }

    // The value at `fraction` (0 to 1) of the way.
    double valueAt(double fraction) const { return m_from + (m_to - m_from) * fraction; }

private:
    std::string m_keyPath;
    double m_from { 0 };
    double m_to { 0 };
    double m_duration { 0.25 };
    FillMode m_fillMode { FillMode::Removed };
    bool m_removedOnCompletion { true };
    std::weak_ptr<AnimationDelegate> m_delegate;
};

} // namespace platform
