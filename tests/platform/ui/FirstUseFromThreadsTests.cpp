// At the client's start the login window's first layout, the picture loader
// and the sound server's worker make process-wide objects at the same moment,
// and each first use registers that object's reset.
#include "platform/foundation/ProcessState.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DirectPixels.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Lets every first use go at once, then resets the process and exits with 0
// when the switch's reset was kept with the others' (it turns the switch back on).
[[noreturn]] void firstUseAllAtOnceThenReset()
{
    const std::vector<std::function<void()>> firstUses {
        [] { platform::TextEngine::current(); },
        [] { platform::Image::named("a picture no bundle has"); },
        [] { platform::DirectPixels::setEnabled(false); },
        [] { platform::Cursor::stackForTesting(); },
        [] { platform::Application::shared(); },
    };
    std::latch start(static_cast<std::ptrdiff_t>(firstUses.size()));
    std::vector<std::thread> threads;
    for (const auto& use : firstUses)
        threads.emplace_back([&start, &use] {
            start.arrive_and_wait();
            use();
        });
    for (auto& thread : threads)
        thread.join();
    platform::ProcessState::resetAllForTesting();
    std::exit(platform::DirectPixels::isEnabled() ? 0 : 1);
}

TEST(FirstUseFromThreads, TheWindowingObjectsFirstUsedAtOnceAreEachMadeAndReset)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own, where none of them is made yet.
    EXPECT_EXIT(firstUseAllAtOnceThenReset(), ::testing::ExitedWithCode(0), "");
}

} // namespace
