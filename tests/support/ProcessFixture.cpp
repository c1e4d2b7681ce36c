/*
 * Gives each test fresh process-wide state and lets it drive the main run loop, either by moving
 * its manual clock or by running the loop in real time.
 */
#include "tests/support/ProcessFixture.h"

#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/ProcessState.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <random>

namespace testsupport {

std::filesystem::path makeTempDir(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX inside pattern's own buffer and returns that buffer, or null on
    // failure.
    char* made = ::mkdtemp(pattern.data());
    if (!made)
        throw std::runtime_error("cannot make a temporary folder");
    return made;
}

void ProcessFixture::SetUp()
{
    // Finish work a previous test left on the workers before resetting.
    platform::BackgroundQueue::waitUntilEveryQueueIdle();
    // The reset comes after the queues are idle, so no worker touches process state while it is
    // being reset.
    platform::ProcessState::resetAllForTesting();
    m_tempDir = makeTempDir("lesson-test");
    platform::UserDefaults::setStandardPath(m_tempDir / "config" / "defaults.json");
    m_clock = std::make_shared<platform::ManualClock>();
    platform::RunLoop::main().setClock(m_clock);
    m_log.emplace();
}

void ProcessFixture::TearDown()
{
    platform::BackgroundQueue::waitUntilEveryQueueIdle();
    m_log.reset();
    platform::ProcessState::resetAllForTesting();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(m_tempDir, ec);
}

void ProcessFixture::advance(double seconds) { platform::RunLoop::main().advance(seconds); }

bool ProcessFixture::waitUntil(const std::function<bool()>& done, double realTimeoutSeconds)
{
    // runUntil runs the loop in real time, up to the timeout, and leaves the manual clock where it
    // is.
    return platform::RunLoop::main().runUntil(done, realTimeoutSeconds);
}

} // namespace testsupport
