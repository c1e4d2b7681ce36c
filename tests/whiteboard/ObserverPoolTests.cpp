/*
 * Tests for the observer pools. A Listener writes each notice it gets into a shared journal, and a
 * Bystander is a pool object with no observer interface. The tests check fan-out order, repeated
 * registration, weakly held entries, and listeners released before or during a fan-out. They also
 * check that CanvasData drops dead entries when a new observer registers.
 */
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/Brush/ActionObserverPool.h"
#include "whiteboard/Brush/CanvasData.h"
#include "whiteboard/Brush/DataObserverPool.h"

#include <string>

namespace enginetest {
namespace {

using Journal = std::vector<std::string>;

class Listener : public ActionObserver, public DataObserver {
public:
    Listener(std::string name, Journal& journal)
        : m_name(std::move(name))
        , m_journal(journal)
    {
    }
    void strokeBegan(EngineCanvas&, platform::Point p, double force) override
    {
        // The x coordinate and the force are cut to int, so a force of 1.0 is journalled as "1".
        m_journal.push_back(m_name + " began " + std::to_string(int(p.x)) + " " + std::to_string(int(force)));
        // Runs after the journal entry, letting a test act in the middle of a fan-out.
        if (onNotice)
            onNotice();
    }
    void dataCleared(CanvasData&) override { m_journal.push_back(m_name + " cleared"); }
    std::function<void()> onNotice;

private:
    std::string m_name;
    Journal& m_journal;
};

class Bystander : public PoolObject { };

class ObserverPoolTest : public testsupport::ProcessFixture {
protected:
    TestCanvas canvas { { 4, 4 } };
    Journal journal;
};

TEST_F(ObserverPoolTest, NoticesReachLiveListenersInOrderOncePerRegistration)
{
    ActionObserverPool pool;
    auto first = std::make_shared<Listener>("first", journal);
    auto second = std::make_shared<Listener>("second", journal);
    auto bystander = std::make_shared<Bystander>();
    pool.attach(first);
    pool.addWeakly(bystander);
    pool.attach(second);
    // Attaching first twice makes it hear each notice twice, in registration order. The bystander
    // hears nothing but still counts among the 4 live objects.
    pool.attach(first);
    pool.strokeBegan(canvas, { 7, 0 }, 1);
    EXPECT_EQ(journal, (Journal { "first began 7 1", "second began 7 1", "first began 7 1" }));
    EXPECT_EQ(pool.liveObjects().size(), 4u);
}

TEST_F(ObserverPoolTest, ReleasedListenersHearNothingAndTheirBoxesGoAtTheNextDrop)
{
    ActionObserverPool pool;
    auto kept = std::make_shared<Listener>("kept", journal);
    auto released = std::make_shared<Listener>("released", journal);
    pool.attach(released);
    pool.attach(kept);
    released.reset();
    pool.strokeBegan(canvas, { 1, 0 }, 1);
    EXPECT_EQ(journal, (Journal { "kept began 1 1" }));
    // The released listener is skipped, but its box stays until dropDeadBoxes removes it.
    EXPECT_EQ(pool.boxes().size(), 2u);
    pool.dropDeadBoxes();
    EXPECT_EQ(pool.boxes().size(), 1u);
}

TEST_F(ObserverPoolTest, AListenerLetGoDuringAFanOutStillHearsThatNotice)
{
    ActionObserverPool pool;
    auto first = std::make_shared<Listener>("first", journal);
    auto second = std::make_shared<Listener>("second", journal);
    std::weak_ptr<Listener> watch = second;
    // first's notice resets the test's pointer to second, yet second still hears this notice and
    // expires only after the fan-out.
    first->onNotice = [&] { second.reset(); };
    pool.attach(first);
    pool.attach(second);
    pool.strokeBegan(canvas, { 2, 0 }, 1);
    EXPECT_EQ(journal, (Journal { "first began 2 1", "second began 2 1" }));
    EXPECT_TRUE(watch.expired());
}

TEST_F(ObserverPoolTest, ElementListRegistrationDropsDeadBoxesFirst)
{
    CanvasData data;
    auto gone = std::make_shared<Listener>("gone", journal);
    // Registering listener drops the dead box left by gone, leaving one. clearElements then
    // reports only to the live listener.
    data.registerObserver(gone);
    gone.reset();
    auto listener = std::make_shared<Listener>("listener", journal);
    data.registerObserver(listener);
    EXPECT_EQ(data.observers()->boxes().size(), 1u);
    data.appendChartletElement(std::make_shared<TestElement>());
    data.clearElements();
    EXPECT_EQ(journal, (Journal { "listener cleared" }));
}

} // namespace
} // namespace enginetest
