#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace testsupport {

// The bound, in seconds, on the client's exchanges with a test's own lesson
// service. A bound, not a wait: an answer is taken as soon as it comes; it
// is generous because a starved machine can keep even a local answer for
// seconds, and a request that ran out would change the road under test.
inline constexpr double kLocalServiceAnswerBound = 30;

// A fresh process state for each test: every process-wide object reset, a
// manual clock on the run loop, the defaults store in a private temporary
// folder and the log captured.
class ProcessFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Moves the manual clock, firing due timers and delayed calls in order.
    void advance(double seconds);
    // Runs the loop (without moving the manual clock) until `done` holds;
    // for work that finishes on another thread.
    bool waitUntil(const std::function<bool()>& done, double realTimeoutSeconds = 10);

    const std::filesystem::path& tempDir() const { return m_tempDir; }
    platform::ManualClock& clock() { return *m_clock; }
    platform::LogCapture& log() { return *m_log; }

private:
    std::filesystem::path m_tempDir;
    std::shared_ptr<platform::ManualClock> m_clock;
    std::optional<platform::LogCapture> m_log;
};

// A temporary folder removed when the object goes.
std::filesystem::path makeTempDir(const std::string& prefix);

} // namespace testsupport
