/*
 * Holds a layer's drawing properties, calling the change callback after each setter, and runs
 * animations as entries, each with its start time and a timer set for its end. The timer calls
 * finish, while removeAnimation and removeAllAnimations cut entries short. The delegate hears of
 * each start, and of each stop at most once, with finished true only from finish.
 * presentationOpacity folds the opacity entries into the value shown at the run loop's current
 * time.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

namespace platform {

// The timers' callbacks hold a raw this, so they are ended before the layer goes.
Layer::~Layer()
{
    for (auto& running : m_running)
        if (running.endTimer)
            running.endTimer->invalidate();
}

void Layer::setBackgroundColor(const Color& color)
{
    m_background = color;
    changed();
}

void Layer::setBorderColor(const Color& color)
{
    m_borderColor = color;
    changed();
}

void Layer::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    changed();
}

void Layer::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    changed();
}

void Layer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    changed();
}

void Layer::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    changed();
}

void Layer::addAnimation(const std::shared_ptr<BasicAnimation>& animation, const std::string& key)
{
    if (!animation)
        return;
    // A keyed animation replaces the one under the same key, which is told it stopped unfinished.
    if (!key.empty())
        removeAnimation(key);
    Running running;
    running.animation = animation;
    running.key = key;
    running.begin = RunLoop::main().now();
    BasicAnimation* raw = animation.get();
    // The timer belongs to this layer, so a layer that goes away takes its
    // pending ends with it. Common modes: animations run during drags too.
    running.endTimer = Timer::scheduled(
        std::max(0.0, animation->duration()), false, [this, raw](Timer&) { finish(raw); }, TimerModes::Common);
    m_running.push_back(std::move(running));
    if (auto delegate = animation->delegate())
        delegate->animationDidStart(*animation);
    changed();
}

void Layer::finish(BasicAnimation* raw)
{
    // Looking the entry up by raw pointer makes a late timer harmless once its entry is gone.
    auto it = std::find_if(m_running.begin(), m_running.end(), [raw](const Running& r) { return r.animation.get() == raw; });
    if (it == m_running.end() || it->finished)
        return;
    auto animation = it->animation;
    it->finished = true;
    // Entries kept after completion stay with finished set, so a forward fill can hold their end
    // value.
    if (animation->isRemovedOnCompletion())
        m_running.erase(it);
    changed();
    // The delegate may remove this layer's view; nothing touches the layer after it.
    if (auto delegate = animation->delegate())
        delegate->animationDidStop(*animation, true);
}

void Layer::removeAllAnimations()
{
    // The list is emptied before timers or delegates run, so a delegate that adds or removes
    // animations changes the new list, not the one being walked.
    auto running = std::move(m_running);
    m_running.clear();
    changed();
    for (auto& entry : running) {
        if (entry.endTimer)
            entry.endTimer->invalidate();
    }
    for (auto& entry : running) {
        if (entry.finished)
            continue;
        if (auto delegate = entry.animation->delegate())
            delegate->animationDidStop(*entry.animation, false);
    }
}

void Layer::removeAnimation(const std::string& key)
{
    auto it = std::find_if(m_running.begin(), m_running.end(), [&key](const Running& r) { return r.key == key; });
    if (it == m_running.end())
        return;
    Running entry = std::move(*it);
    m_running.erase(it);
    if (entry.endTimer)
        entry.endTimer->invalidate();
    changed();
    if (!entry.finished)
        if (auto delegate = entry.animation->delegate())
            delegate->animationDidStop(*entry.animation, false);
}

std::vector<std::shared_ptr<BasicAnimation>> Layer::animations() const
{
    std::vector<std::shared_ptr<BasicAnimation>> result;
    for (const auto& entry : m_running)
        result.push_back(entry.animation);
    return result;
}

double Layer::presentationOpacity() const
{
    double value = m_opacity;
    double now = RunLoop::main().now();
    // The most recently added opacity animation decides.
    for (const auto& entry : m_running) {
        const auto& animation = *entry.animation;
        if (animation.keyPath() != "opacity")
            continue;
        double duration = animation.duration();
        // An animation of duration 2 begun at 10 has fraction 0.5 at time 11, which gives its
        // value halfway. From 12 on, a Forwards or Both fill holds toValue; otherwise the earlier
        // value stands. A zero duration counts as done at once.
        double fraction = duration > 0 ? (now - entry.begin) / duration : 1.0;
        if (!entry.finished && fraction < 1)
            value = animation.valueAt(std::clamp(fraction, 0.0, 1.0));
        else if (animation.fillMode() == FillMode::Forwards || animation.fillMode() == FillMode::Both)
            value = animation.toValue();
    }
    return std::clamp(value, 0.0, 1.0);
}

} // namespace platform
