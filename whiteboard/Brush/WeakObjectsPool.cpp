/*
 * Appends, prunes and lists the pool's weak boxes, keeping registration order throughout.
 */
#include "whiteboard/Brush/WeakObjectsPool.h"

#include <algorithm>

void WeakObjectsPool::addWeakly(const std::shared_ptr<PoolObject>& object) { m_boxes.emplace_back(object); }

void WeakObjectsPool::dropDeadBoxes()
{
    std::erase_if(m_boxes, [](const WeakObjectBox& box) { return !box.unboxed(); });
}

std::vector<std::shared_ptr<PoolObject>> WeakObjectsPool::liveObjects() const
{
    std::vector<std::shared_ptr<PoolObject>> objects;
    for (const auto& box : m_boxes) {
        // Each object locked here stays alive for as long as the returned list holds it.
        if (auto object = box.unboxed())
            objects.push_back(std::move(object));
    }
    return objects;
}
