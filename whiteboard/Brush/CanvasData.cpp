/*
 * Keeps one canvas's element list and its undo history. A stroke grows as the current element
 * until another brush, a picture, a clear, an undo or a removal finishes it; it then gets the next
 * number and joins the finished list. Undo moves the last finished element onto the redo stack.
 * When no finished element is left, undo restores the last cleared group and pushes a ClearAction
 * marker instead. Redo replays the top of that stack, and a new element or a clear empties it.
 * Each change notifies the observer pool and then runs the matching hook, if one is set.
 */
#include "whiteboard/Brush/CanvasData.h"

#include "platform/foundation/Log.h"
#include "whiteboard/Brush/Brush.h"
#include "whiteboard/Brush/ClearAction.h"
#include "whiteboard/Brush/LineStrip.h"

#include <limits>

void CanvasData::run(const Hook& hook, CanvasData& data)
{
    if (hook)
        hook(data);
}

void CanvasData::appendStrokeLines(const std::vector<KPLine>& lines, const std::shared_ptr<Brush>& brush)
{
    if (lines.empty())
        return;
    // Only a LineStrip in progress can be extended. Brushes are compared by pointer, so an equal
    // but distinct brush object starts a new strip, and a strip without a brush is never extended.
    if (auto strip = std::dynamic_pointer_cast<LineStrip>(m_currentElement)) {
        auto stripBrush = strip->brush();
        if (stripBrush && stripBrush == brush) {
            strip->appendLines(lines);
            return;
        }
    }
    // The previous element is finished first, so it gets its number and observers hear of it
    // before the new strip begins.
    closeCurrentElement();
    auto strip = std::make_shared<LineStrip>(lines, brush);
    m_currentElement = strip;
    // The redo stack is emptied here too, because finish only runs when there was a current
    // element.
    m_undoArray.clear();
    m_observers->stripBegan(strip, *this);
    run(m_onElementBegin, *this);
}

// Uses the last element's own number, not the list length. From [1..5], undoing 5 and drawing
// again gives 5 once more, and removing the first of [1, 2, 3] still gives 4 next.
std::int64_t CanvasData::tailElementIndex() const { return m_elements.empty() ? 0 : m_elements.back()->index(); }

std::int64_t CanvasData::nextIndex() const
{
    // Numbers come from saved documents too, so the last one may be the
    // largest there is; the next element then shares it rather than wrap.
    std::int64_t next = 0;
    if (__builtin_add_overflow(tailElementIndex(), 1, &next)) {
        platform::Log::write("whiteboard: element numbers are exhausted; the new element keeps the last number");
        return std::numeric_limits<std::int64_t>::max();
    }
    return next;
}

void CanvasData::finish(const std::shared_ptr<CanvasElement>& element)
{
    element->setIndex(nextIndex());
    m_elements.push_back(element);
    m_undoArray.clear();
    m_observers->elementFinished(element, *this);
    run(m_onElementFinish, *this);
}

void CanvasData::closeCurrentElement()
{
    if (!m_currentElement)
        return;
    // The element is moved out before finish runs, so observers and hooks called from finish
    // already see no current element.
    auto element = std::move(m_currentElement);
    m_currentElement.reset();
    finish(element);
}

void CanvasData::appendChartletElement(const std::shared_ptr<CanvasElement>& chartlet)
{
    closeCurrentElement();
    if (chartlet)
        finish(chartlet);
}

void CanvasData::clearElements()
{
    closeCurrentElement();
    if (m_elements.empty())
        return;
    // The whole list becomes one group, so one undo brings it back. An empty list stores no group.
    m_clearedElements.push_back(std::move(m_elements));
    // A moved-from vector is only valid, not necessarily empty, so it is cleared explicitly.
    m_elements.clear();
    m_undoArray.clear();
    m_observers->dataCleared(*this);
}

bool CanvasData::removeElement(std::int64_t position)
{
    // The current element counts as the last position, because closing it below appends it. With 3
    // finished elements and one being drawn, position 3 removes the stroke just finished.
    auto count = static_cast<std::int64_t>(m_elements.size()) + (m_currentElement ? 1 : 0);
    if (position < 0 || position >= count)
        return false;
    closeCurrentElement();
    // Unlike an undo, the removed element is not pushed onto the redo stack, so it cannot be
    // redone.
    m_elements.erase(m_elements.begin() + position);
    m_observers->dataUndone(*this);
    run(m_onUndo, *this);
    return true;
}

bool CanvasData::undoStep()
{
    closeCurrentElement();
    if (!m_elements.empty()) {
        m_undoArray.push_back(m_elements.back());
        m_elements.pop_back();
    } else if (!m_clearedElements.empty()) {
        // The marker tells redoStep to clear again rather than append an element.
        m_undoArray.push_back(std::make_shared<ClearAction>());
        m_elements = std::move(m_clearedElements.back());
        m_clearedElements.pop_back();
    } else {
        return false;
    }
    m_observers->dataUndone(*this);
    run(m_onUndo, *this);
    return true;
}

bool CanvasData::redoStep()
{
    // An element in progress blocks redo; unlike undoStep, this does not close it.
    if (m_currentElement || m_undoArray.empty())
        return false;
    auto element = m_undoArray.back();
    if (std::dynamic_pointer_cast<ClearAction>(element)) {
        // Redoing a clear files the list back into the cleared groups, which reverses undoStep's
        // restore.
        m_clearedElements.push_back(std::move(m_elements));
        m_elements.clear();
    } else {
        m_elements.push_back(element);
    }
    m_undoArray.pop_back();
    m_observers->dataRedone(*this);
    run(m_onRedo, *this);
    return true;
}

void CanvasData::registerObserver(const std::shared_ptr<DataObserver>& observer)
{
    m_observers->dropDeadBoxes();
    m_observers->attach(observer);
}

CanvasData& CanvasData::whenElementBegins(Hook hook)
{
    // Each setter replaces any earlier hook and returns the data so calls can be chained. An empty
    // hook is skipped by run.
    m_onElementBegin = std::move(hook);
    return *this;
}

CanvasData& CanvasData::whenElementFinishes(Hook hook)
{
    m_onElementFinish = std::move(hook);
    return *this;
}

CanvasData& CanvasData::whenRedone(Hook hook)
{
    m_onRedo = std::move(hook);
    return *this;
}

CanvasData& CanvasData::whenUndone(Hook hook)
{
    m_onUndo = std::move(hook);
    return *this;
}
