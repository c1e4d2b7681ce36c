/*
 * Implements the pool's side of every ActionObserver notice. Each of the eight methods hands
 * fanOut a lambda that repeats the same call, with the same arguments, on one ActionObserver. The
 * lambdas capture the arguments by reference, so they are only valid while the notice call itself
 * is running.
 */
#include "whiteboard/Brush/ActionObserverPool.h"

void ActionObserverPool::notePoint(EngineCanvas& canvas, platform::Point point)
{
    fanOut<ActionObserver>([&](ActionObserver& o) { o.notePoint(canvas, point); });
}

void ActionObserverPool::noteObject(EngineCanvas& canvas, const std::shared_ptr<PoolObject>& object)
{
    // The object is passed on by const reference through the captured reference, so listeners all
    // receive the caller's own shared_ptr.
    fanOut<ActionObserver>([&](ActionObserver& o) { o.noteObject(canvas, object); });
}

void ActionObserverPool::strokeBegan(EngineCanvas& canvas, platform::Point point, double force)
{
    fanOut<ActionObserver>([&](ActionObserver& o) { o.strokeBegan(canvas, point, force); });
}

void ActionObserverPool::strokeMoved(EngineCanvas& canvas, platform::Point point, double force)
{
    fanOut<ActionObserver>([&](ActionObserver& o) { o.strokeMoved(canvas, point, force); });
}

void ActionObserverPool::strokeEnded(EngineCanvas& canvas, platform::Point point, double force)
{
    fanOut<ActionObserver>([&](ActionObserver& o) { o.strokeEnded(canvas, point, force); });
}

// The same render target reaches every listener, so what one listener draws into it is already
// there for the next.
void ActionObserverPool::redrawn(EngineCanvas& canvas, RenderTarget& target)
{
    fanOut<ActionObserver>([&](ActionObserver& o) { o.redrawn(canvas, target); });
}

void ActionObserverPool::noteValue(EngineCanvas& canvas, double value)
{
    fanOut<ActionObserver>([&](ActionObserver& o) { o.noteValue(canvas, value); });
}

void ActionObserverPool::noteCanvas(EngineCanvas& canvas)
{
    fanOut<ActionObserver>([&](ActionObserver& o) { o.noteCanvas(canvas); });
}
