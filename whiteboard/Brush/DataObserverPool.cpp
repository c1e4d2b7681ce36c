/*
 * Forwards each element-list notice to the pool's listeners: every method wraps its arguments in a
 * lambda and hands it to fanOut, from the pool's base, which calls the matching DataObserver
 * notice on each listener it yields, so the pool adds no filtering or ordering of its own.
 */
#include "whiteboard/Brush/DataObserverPool.h"

void DataObserverPool::stripBegan(const std::shared_ptr<LineStrip>& strip, CanvasData& data)
{
    fanOut<DataObserver>([&](DataObserver& o) { o.stripBegan(strip, data); });
}

void DataObserverPool::elementFinished(const std::shared_ptr<CanvasElement>& element, CanvasData& data)
{
    fanOut<DataObserver>([&](DataObserver& o) { o.elementFinished(element, data); });
}

void DataObserverPool::dataCleared(CanvasData& data)
{
    fanOut<DataObserver>([&](DataObserver& o) { o.dataCleared(data); });
}

void DataObserverPool::dataUndone(CanvasData& data)
{
    fanOut<DataObserver>([&](DataObserver& o) { o.dataUndone(data); });
}

void DataObserverPool::dataRedone(CanvasData& data)
{
    fanOut<DataObserver>([&](DataObserver& o) { o.dataRedone(data); });
}

void DataObserverPool::dataReplaced(CanvasData& old, CanvasData& replacement)
{
    fanOut<DataObserver>([&](DataObserver& o) { o.dataReplaced(old, replacement); });
}
