#pragma once

#include "whiteboard/Brush/WeakObjectBox.h"

#include <memory>
#include <vector>

// A list of weak references, one per registration, in registration order. A
// box whose object has gone stays until dropDeadBoxes.
class WeakObjectsPool {
public:
    virtual ~WeakObjectsPool() = default;

    const std::vector<WeakObjectBox>& boxes() const { return m_boxes; }
    void setBoxes(std::vector<WeakObjectBox> boxes) { m_boxes = std::move(boxes); }

    // An object added twice gets two boxes.
    void addWeakly(const std::shared_ptr<PoolObject>& object);
    void dropDeadBoxes();
    std::vector<std::shared_ptr<PoolObject>> liveObjects() const;

protected:
    // Sends a notice to every live object that implements `Interface`, in
    // box order. The objects are held for the whole fan-out, so one that an
    // earlier listener lets go of still hears this notice.
    template<typename Interface, typename Notice>
    void fanOut(Notice&& notice) const
    {
        auto objects = liveObjects();
        for (const auto& object : objects) {
            if (auto listener = std::dynamic_pointer_cast<Interface>(object))
                notice(*listener);
        }
    }

private:
    std::vector<WeakObjectBox> m_boxes;
};
