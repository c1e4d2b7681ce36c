#pragma once

#include "platform/foundation/Geometry.h"
#include "whiteboard/Brush/PoolObject.h"

class EngineCanvas;

// Questions the canvas asks before it draws; each answers yes unless overridden.
class RenderingDelegate : public virtual PoolObject {
public:
    virtual bool allowTap(EngineCanvas&, platform::Point) { return true; }
    virtual bool allowSecondKind() { return true; }
    virtual bool allowLineStart(EngineCanvas&, platform::Point, double /*force*/) { return true; }
};
