/*
 * Tests the process-wide WhiteBoardManager. The tests check its starting palette and size list,
 * and that reading a colour or size by index also makes that index the choice. An index outside
 * the list returns the current choice and changes nothing. Each thread gets the same instance.
 */
#include "tests/support/ProcessFixture.h"
#include "whiteboard/tools/WhiteBoardManager.h"

#include <thread>

namespace {

class WhiteBoardManagerTest : public testsupport::ProcessFixture { };

platform::Color paletteColour(int r, int g, int b)
{
    // The division is done in float and then widened, so the expected double matches the palette's
    // values exactly and EXPECT_EQ can compare them.
    auto unit = [](int v) { return static_cast<double>(static_cast<float>(v) / 255.0f); };
    return platform::Color::rgb(unit(r), unit(g), unit(b), 1);
}

TEST_F(WhiteBoardManagerTest, StartsWithTheRedAndTheSecondSize)
{
    auto manager = WhiteBoardManager::wbManager();
    EXPECT_EQ(manager->brushColorIndex(), 1);
    EXPECT_EQ(manager->brushSizeIndex(), 1);
    ASSERT_EQ(manager->colors().size(), 25u);
    EXPECT_EQ(manager->colors()[1], paletteColour(241, 43, 45));
    // Entry 6 matches its swatch image.
    EXPECT_EQ(manager->colors()[6], paletteColour(241, 62, 88));
    EXPECT_EQ(manager->colors()[24], paletteColour(152, 247, 119));
    EXPECT_EQ(manager->sizes(), (std::vector<float> { 3, 5, 7, 11 }));
}

TEST_F(WhiteBoardManagerTest, ReadingAColourOrASizeMakesItTheChoice)
{
    auto manager = WhiteBoardManager::wbManager();
    EXPECT_EQ(manager->getBrushSize(3), 11.0);
    EXPECT_EQ(manager->brushSizeIndex(), 3);
    EXPECT_EQ(manager->getBrushColor(0), paletteColour(33, 41, 43));
    EXPECT_EQ(manager->brushColorIndex(), 0);
    // Outside the lists the choice stays.
    EXPECT_EQ(manager->getBrushColor(25), paletteColour(33, 41, 43));
    EXPECT_EQ(manager->getBrushSize(-1), 11.0);
    EXPECT_EQ(manager->brushColorIndex(), 0);
    EXPECT_EQ(manager->brushSizeIndex(), 3);
}

TEST_F(WhiteBoardManagerTest, EveryoneSharesOneInstanceForTheRun)
{
    std::shared_ptr<WhiteBoardManager> fromThread;
    // Runs a second thread alongside this one's call, so that both must come back with the same
    // shared instance.
    std::thread other([&] { fromThread = WhiteBoardManager::wbManager(); });
    auto here = WhiteBoardManager::wbManager();
    other.join();
    EXPECT_EQ(here, fromThread);
    here->setBrushColorIndex(13);
    EXPECT_EQ(WhiteBoardManager::wbManager()->brushColorIndex(), 13);
}

} // namespace
