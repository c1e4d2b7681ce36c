#pragma once

#include "whiteboard/Brush/DataObserver.h"
#include "whiteboard/Brush/WeakObjectsPool.h"

// The element list's listeners, held weakly; each operation sends its
// notice to every live listener in turn.
class DataObserverPool : public WeakObjectsPool {
public:
    void attach(const std::shared_ptr<DataObserver>& observer) { addWeakly(observer); }

    void stripBegan(const std::shared_ptr<LineStrip>& strip, CanvasData& data);
    void elementFinished(const std::shared_ptr<CanvasElement>& element, CanvasData& data);
    void dataCleared(CanvasData& data);
    void dataUndone(CanvasData& data);
    void dataRedone(CanvasData& data);
    void dataReplaced(CanvasData& old, CanvasData& replacement);
};
