#pragma once

#include "platform/foundation/Geometry.h"
#include "whiteboard/Brush/PoolObject.h"

#include <memory>

class EngineCanvas;
class RenderTarget;

// Hears what the user does on a canvas. Every notice does nothing unless
// overridden. Points are in the canvas's drawing coordinates.
class ActionObserver : public virtual PoolObject {
public:
    virtual void notePoint(EngineCanvas&, platform::Point) { }
    virtual void noteObject(EngineCanvas&, const std::shared_ptr<PoolObject>&) { }
    virtual void strokeBegan(EngineCanvas&, platform::Point, double /*force*/) { }
    virtual void strokeMoved(EngineCanvas&, platform::Point, double /*force*/) { }
    virtual void strokeEnded(EngineCanvas&, platform::Point, double /*force*/) { }
    virtual void redrawn(EngineCanvas&, RenderTarget&) { }
    virtual void noteValue(EngineCanvas&, double) { }
    virtual void noteCanvas(EngineCanvas&) { }
};
