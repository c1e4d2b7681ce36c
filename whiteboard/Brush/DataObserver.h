#pragma once

#include "whiteboard/Brush/PoolObject.h"

#include <memory>

class CanvasData;
class CanvasElement;
class LineStrip;

// Hears every change of a canvas's element list. Every notice does nothing
// unless overridden.
class DataObserver : public virtual PoolObject {
public:
    virtual void stripBegan(const std::shared_ptr<LineStrip>&, CanvasData&) { }
    virtual void elementFinished(const std::shared_ptr<CanvasElement>&, CanvasData&) { }
    virtual void dataCleared(CanvasData&) { }
    virtual void dataUndone(CanvasData&) { }
    virtual void dataRedone(CanvasData&) { }
    virtual void dataReplaced(CanvasData& /*old*/, CanvasData& /*replacement*/) { }
};
