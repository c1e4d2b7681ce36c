/*
 * Tests the element list a canvas records. A script of strokes, undos, redos, clears and removals
 * is checked against expected numbers and flags. Other tests cover the clear marker left by an
 * undo, how lines join a strip, the order of observer notices and hooks, numbering at its upper
 * bound, and the clear action's record and drawing.
 */
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/CanvasData.h"
#include "whiteboard/Brush/ClearAction.h"
#include "whiteboard/Brush/DataObserver.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/LineStrip.h"

#include <limits>

namespace enginetest {
namespace {

class CanvasDataTest : public testsupport::ProcessFixture {
protected:
    std::shared_ptr<TestCanvas> canvas = std::make_shared<TestCanvas>(platform::Size { 8, 8 });
    std::shared_ptr<Brush> brush = Brush::create(std::string("pen"), std::nullopt, canvas);
    // One short horizontal line, used for every stroke the scripts add.
    std::vector<KPLine> lines { line({ 1, 1 }, { 3, 1 }) };

    // Runs a script of operations: s a whole stroke, b a stroke begun and not
    // finished, u undo, r redo, c clear, x<digit> remove at that position.
    void run(CanvasData& data, const std::string& script)
    {
        for (std::size_t i = 0; i < script.size(); ++i) {
            switch (script[i]) {
            case 's':
                data.appendStrokeLines(lines, brush);
                data.closeCurrentElement();
                break;
            case 'b':
                data.appendStrokeLines(lines, brush);
                break;
            case 'u':
                data.undoStep();
                break;
            case 'r':
                data.redoStep();
                break;
            case 'c':
                data.clearElements();
                break;
            case 'x':
                // The digit after x is consumed here, so positions are single digits; subtracting
                // '0' turns it into the number.
                data.removeElement(script[++i] - '0');
                break;
            }
        }
    }

    // Elements are compared by their numbers, which keeps the expected lists short.
    static std::vector<std::int64_t> numbers(const CanvasData::ElementList& elements)
    {
        std::vector<std::int64_t> result;
        for (const auto& e : elements)
            result.push_back(e->index());
        return result;
    }
};

struct ScriptCase {
    const char* script;
    std::vector<std::int64_t> elements;
    bool undo;
    bool redo;
    std::size_t clearedGroups;
};

TEST_F(CanvasDataTest, UndoRedoClearAndRemovalFollowTheTableOfCases)
{
    // For example, in 'sssus' the undo drops 3 and offers a redo, and the new stroke takes number
    // 3 again and ends the redo. 'sscu' brings 1 and 2 back and empties the cleared groups, 'ssx5'
    // removes nothing, and 'sssx2s' numbers its new stroke 3, one past the last element left.
    const ScriptCase cases[] = {
        { "", {}, false, false, 0 },
        { "u", {}, false, false, 0 },
        { "sss", { 1, 2, 3 }, true, false, 0 },
        { "sssu", { 1, 2 }, true, true, 0 },
        { "sssus", { 1, 2, 3 }, true, false, 0 },
        { "sssuur", { 1, 2 }, true, true, 0 },
        { "ssc", {}, true, false, 1 },
        { "c", {}, false, false, 0 },
        { "sscu", { 1, 2 }, true, true, 0 },
        { "sscur", {}, true, false, 1 },
        { "sscs", { 1 }, true, false, 1 },
        { "bu", {}, false, true, 0 },
        { "sbr", { 1 }, true, false, 0 },
        { "ssx0", { 2 }, true, false, 0 },
        { "ssux0r", { 2 }, true, false, 0 },
        { "ssx5", { 1, 2 }, true, false, 0 },
        { "sssx2s", { 1, 2, 3 }, true, false, 0 },
    };
    for (const auto& c : cases) {
        CanvasData data;
        run(data, c.script);
        // The script is printed with each failure so the cases can be told apart.
        EXPECT_EQ(numbers(data.elements()), c.elements) << c.script;
        EXPECT_EQ(data.hasUndoStep(), c.undo) << c.script;
        EXPECT_EQ(data.hasRedoStep(), c.redo) << c.script;
        EXPECT_EQ(data.clearedElements().size(), c.clearedGroups) << c.script;
    }
}

TEST_F(CanvasDataTest, UndoOfAClearLeavesAMarkerAndRedoDuringAStrokeIsRefused)
{
    CanvasData data;
    run(data, "ssc");
    EXPECT_TRUE(data.undoStep());
    // Undoing the clear leaves one clear action, numbered 0, in the undo array.
    ASSERT_EQ(data.undoArray().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ClearAction>(data.undoArray().back()));
    EXPECT_EQ(data.undoArray().back()->index(), 0);

    run(data, "b");
    auto inProgress = data.currentElement();
    // While a stroke is in progress the redo is refused and the unfinished element stays current.
    EXPECT_FALSE(data.redoStep());
    EXPECT_EQ(data.currentElement(), inProgress);
}

TEST_F(CanvasDataTest, LinesOfOneBrushGrowOneStripAndAnotherBrushBeginsTheNext)
{
    CanvasData data;
    data.appendStrokeLines({}, brush);
    // Appending no lines begins no element.
    EXPECT_FALSE(data.currentElement());
    data.appendStrokeLines(lines, brush);
    data.appendStrokeLines(lines, brush);
    auto strip = std::dynamic_pointer_cast<LineStrip>(data.currentElement());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->lines().size(), 2u);
    // The strip is numbered 0 while it is still being drawn.
    EXPECT_EQ(strip->index(), 0);

    auto other = Brush::create(std::string("pen"), std::nullopt, canvas);
    data.appendStrokeLines(lines, other);
    ASSERT_EQ(data.elements().size(), 1u);
    EXPECT_EQ(data.elements()[0], strip);
    // Lines of another brush finish the first strip, which enters the list as number 1, and start
    // a new current element.
    EXPECT_EQ(strip->index(), 1);
    EXPECT_NE(data.currentElement(), strip);
}

// Records each notice as text, so the order of notices can be compared as a list.
struct Recorder : DataObserver {
    std::vector<std::string> notices;
    void stripBegan(const std::shared_ptr<LineStrip>&, CanvasData&) override { notices.push_back("began"); }
    void elementFinished(const std::shared_ptr<CanvasElement>& e, CanvasData&) override
    {
        notices.push_back("finished " + std::to_string(e->index()));
    }
    void dataCleared(CanvasData&) override { notices.push_back("cleared"); }
    void dataUndone(CanvasData&) override { notices.push_back("undone"); }
    void dataRedone(CanvasData&) override { notices.push_back("redone"); }
};

TEST_F(CanvasDataTest, NoticesComeBeforeHooksAndRemovalIsAnnouncedAsAnUndo)
{
    CanvasData data;
    auto recorder = std::make_shared<Recorder>();
    data.registerObserver(recorder);
    std::vector<std::string>& log = recorder->notices;
    // Each registration returns the data itself, so registrations can be chained.
    EXPECT_EQ(&data.whenElementBegins([&](CanvasData&) { log.push_back("begin hook"); }), &data);
    // The second finish hook replaces the first, so 'discarded' never shows in the logs below.
    data.whenElementFinishes([&](CanvasData&) { log.push_back("discarded"); })
        .whenElementFinishes([&](CanvasData&) { log.push_back("finish hook"); })
        .whenUndone([&](CanvasData&) { log.push_back("undo hook"); })
        .whenRedone([&](CanvasData&) { log.push_back("redo hook"); });

    run(data, "sux0");
    // The stroke sends its begin notice and hook, then its finish with number 1; the undo sends
    // its notice and hook.
    EXPECT_EQ(log, (std::vector<std::string> { "began", "begin hook", "finished 1", "finish hook", "undone", "undo hook" }))
        << "the removal of position 0 from an empty list is refused";
    log.clear();
    run(data, "rx0c");
    // The redo announces itself, and removing position 0 after it is announced as an undo.
    EXPECT_EQ(log, (std::vector<std::string> { "redone", "redo hook", "undone", "undo hook" }))
        << "clearing nothing sends nothing";
    log.clear();
    auto chartlet = std::make_shared<TestElement>();
    data.appendChartletElement(chartlet);
    data.clearElements();
    // The chartlet takes number 1 in the emptied list and sends no begin notice. Clearing sends
    // its finish notice and hook, then the clear notice.
    EXPECT_EQ(log, (std::vector<std::string> { "finished 1", "finish hook", "cleared" }));
}

TEST_F(CanvasDataTest, NumbersFollowTheLastElementAndNeverWrap)
{
    CanvasData data;
    auto loaded = std::make_shared<TestElement>();
    loaded->setIndex(std::numeric_limits<std::int64_t>::max());
    data.setElements({ loaded });
    run(data, "s");
    // At the largest number, the new stroke keeps that number instead of wrapping, and the log
    // reports the numbers as exhausted.
    EXPECT_EQ(data.elements().back()->index(), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(log().contains("exhausted"));

    CanvasData restarted;
    auto seven = std::make_shared<TestElement>();
    seven->setIndex(7);
    restarted.setElements({ seven });
    run(restarted, "s");
    // After loading an element numbered 7, the next stroke is numbered 8.
    EXPECT_EQ(restarted.tailElementIndex(), 8);
}

TEST_F(CanvasDataTest, ClearActionRecordAndDrawing)
{
    EXPECT_EQ(ClearAction::decoded(platform::Json::parse(R"({"index": 4})")).index(), 4);
    EXPECT_EQ(ClearAction().encoded(), platform::Json::parse(R"({"index": 0})"));
    // The index must be a JSON number; a string is refused with a DecodingError.
    EXPECT_THROW(ClearAction::decoded(platform::Json::parse(R"({"index": "4"})")), DecodingError);

    auto target = canvas->screenTarget();
    target->texture()->pixels()[0] = 0xffffffff;
    ClearAction().renderOn(target);
    // Drawing a clear action zeroes the target's pixels; with no target, the call must not throw.
    EXPECT_EQ(target->texture()->pixels()[0], 0u);
    ClearAction().renderOn(nullptr);
}

} // namespace
} // namespace enginetest
