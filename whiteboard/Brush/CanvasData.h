#pragma once

#include "whiteboard/Brush/CanvasElement.h"
#include "whiteboard/Brush/DataObserverPool.h"
#include "whiteboard/Brush/KPLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Brush;
class DataObserver;

// One canvas's element list: the finished elements in drawing order, the
// element being drawn, the groups removed by clears and the redo stack, with
// observers and hooks that hear every change (after it has happened; the
// notice first, then the hook).
//
// Numbers follow the last element: a finished element gets the last
// element's number plus one (1 for an empty list).
class CanvasData {
public:
    using ElementList = std::vector<std::shared_ptr<CanvasElement>>;
    using Hook = std::function<void(CanvasData&)>;

    const std::vector<ElementList>& clearedElements() const { return m_clearedElements; }
    void setClearedElements(std::vector<ElementList> groups) { m_clearedElements = std::move(groups); }
    const ElementList& elements() const { return m_elements; }
    void setElements(ElementList elements) { m_elements = std::move(elements); }
    const std::shared_ptr<CanvasElement>& currentElement() const { return m_currentElement; }
    void setCurrentElement(std::shared_ptr<CanvasElement> element) { m_currentElement = std::move(element); }
    const ElementList& undoArray() const { return m_undoArray; }
    void setUndoArray(ElementList elements) { m_undoArray = std::move(elements); }
    const std::shared_ptr<DataObserverPool>& observers() const { return m_observers; }
    // The pool is handed on when a canvas replaces its element list; none
    // stands for a new empty pool.
    void setObservers(std::shared_ptr<DataObserverPool> pool)
    {
        m_observers = pool ? std::move(pool) : std::make_shared<DataObserverPool>();
    }

    // Extends the stroke being drawn when it was begun with this very brush;
    // otherwise finishes it and begins a new one. Empty lists change nothing.
    void appendStrokeLines(const std::vector<KPLine>& lines, const std::shared_ptr<Brush>& brush);
    void appendChartletElement(const std::shared_ptr<CanvasElement>& chartlet);
    std::int64_t tailElementIndex() const;
    void closeCurrentElement();
    void clearElements();
    bool hasRedoStep() const { return !m_undoArray.empty(); }
    bool hasUndoStep() const { return !m_elements.empty() || !m_clearedElements.empty(); }
    // Removes the finished element at `position`, announced like an undo.
    // A position outside the list answers false and changes nothing.
    bool removeElement(std::int64_t position);
    bool undoStep();
    bool redoStep();
    // Drops gone observers, then adds this one (weakly).
    void registerObserver(const std::shared_ptr<DataObserver>& observer);

    CanvasData& whenElementBegins(Hook hook);
    CanvasData& whenElementFinishes(Hook hook);
    CanvasData& whenRedone(Hook hook);
    CanvasData& whenUndone(Hook hook);

private:
    std::int64_t nextIndex() const;
    void finish(const std::shared_ptr<CanvasElement>& element);
    static void run(const Hook& hook, CanvasData& data);

    std::vector<ElementList> m_clearedElements;
    ElementList m_elements;
    std::shared_ptr<CanvasElement> m_currentElement;
    ElementList m_undoArray;
    std::shared_ptr<DataObserverPool> m_observers { std::make_shared<DataObserverPool>() };
    Hook m_onElementBegin;
    Hook m_onElementFinish;
    Hook m_onRedo;
    Hook m_onUndo;
};
