#pragma once

#include "whiteboard/Brush/ActionObserver.h"
#include "whiteboard/Brush/WeakObjectsPool.h"

// The canvas's action listeners, held weakly. The pool is an action
// observer itself: each notice goes on to every live listener in turn.
class ActionObserverPool : public WeakObjectsPool, public ActionObserver {
public:
    void attach(const std::shared_ptr<ActionObserver>& observer) { addWeakly(observer); }

    void notePoint(EngineCanvas& canvas, platform::Point point) override;
    void noteObject(EngineCanvas& canvas, const std::shared_ptr<PoolObject>& object) override;
    void strokeBegan(EngineCanvas& canvas, platform::Point point, double force) override;
    void strokeMoved(EngineCanvas& canvas, platform::Point point, double force) override;
    void strokeEnded(EngineCanvas& canvas, platform::Point point, double force) override;
    void redrawn(EngineCanvas& canvas, RenderTarget& target) override;
    void noteValue(EngineCanvas& canvas, double value) override;
    void noteCanvas(EngineCanvas& canvas) override;
};
