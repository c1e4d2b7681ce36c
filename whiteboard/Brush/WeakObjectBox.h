#pragma once

#include "whiteboard/Brush/PoolObject.h"

#include <memory>

// One weak reference; reads as absent once its object is gone.
class WeakObjectBox {
public:
    explicit WeakObjectBox(const std::shared_ptr<PoolObject>& object)
        : m_object(object)
    {
    }

    std::shared_ptr<PoolObject> unboxed() const { return m_object.lock(); }

private:
    std::weak_ptr<PoolObject> m_object;
};
