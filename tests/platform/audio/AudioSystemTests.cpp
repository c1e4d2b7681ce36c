/*
 * Checks the in-memory devices of the shared AudioSystem: which output is the default as devices
 * come and go, how writes to a fixed or absent property are refused, and when property listeners
 * are called. Listener calls are expected only once advance(0) runs the main queue, so each test
 * steps that queue itself between a change and its check.
 */
#include "platform/audio/AudioSystem.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

class AudioSystemTest : public testsupport::ProcessFixture {
protected:
    AudioSystem& audio() { return AudioSystem::shared(); }
};

TEST_F(AudioSystemTest, DefaultDeviceFollowsAddingAndRemoving)
{
    // A fresh system is expected to start with one built-in output at half volume.
    auto builtIn = audio().defaultOutputDevice();
    ASSERT_NE(builtIn, 0u) << "a fresh system has one output";
    EXPECT_EQ(audio().volume(builtIn), 0.5f);

    // The headset added with true becomes the default, and removing it hands the default back to
    // the built-in output.
    auto headset = audio().addOutputDevice({ .name = "Headset" }, true);
    EXPECT_EQ(audio().defaultOutputDevice(), headset);
    audio().removeOutputDevice(headset);
    EXPECT_EQ(audio().defaultOutputDevice(), builtIn);
    // With no output left the default reads as 0, and the removed device's volume reads as nothing
    // and refuses writes.
    audio().removeOutputDevice(builtIn);
    EXPECT_EQ(audio().defaultOutputDevice(), 0u);
    EXPECT_EQ(audio().volume(builtIn), std::nullopt);
    EXPECT_FALSE(audio().setVolume(builtIn, 0.3f));
}

TEST_F(AudioSystemTest, MissingOrFixedPropertiesRefuseWrites)
{
    // volumeSettable false keeps the volume readable but fixed, while a nullopt muted leaves the
    // device with no mute property at all. So both writes fail and 0.7 stays.
    auto fixed = audio().addOutputDevice({ .volume = 0.7f, .volumeSettable = false, .muted = std::nullopt });
    EXPECT_TRUE(audio().hasProperty(fixed, AudioDeviceProperty::Volume));
    EXPECT_FALSE(audio().isPropertySettable(fixed, AudioDeviceProperty::Volume));
    EXPECT_FALSE(audio().hasProperty(fixed, AudioDeviceProperty::Mute));
    EXPECT_FALSE(audio().setVolume(fixed, 0.2f));
    EXPECT_FALSE(audio().setMuted(fixed, true));
    EXPECT_EQ(audio().volume(fixed), 0.7f);
}

TEST_F(AudioSystemTest, ListenersHearChangesOnTheMainQueueUntilRemoved)
{
    auto device = audio().defaultOutputDevice();
    int volumeCalls = 0;
    int muteCalls = 0;
    auto volumeListener = audio().addPropertyListener(device, AudioDeviceProperty::Volume,
        [&](AudioDeviceID changed, AudioDeviceProperty) { EXPECT_EQ(changed, device); ++volumeCalls; });
    audio().addPropertyListener(device, AudioDeviceProperty::Mute, [&](AudioDeviceID, AudioDeviceProperty) { ++muteCalls; });

    // A change from another thread reaches the listener on the main thread.
    std::thread([&] { audio().setVolume(device, 0.8f); }).join();
    EXPECT_EQ(volumeCalls, 0) << "listeners never run on the changing thread";
    advance(0);
    EXPECT_EQ(volumeCalls, 1);

    // The mute change queues one call for the mute listener, whose handle is never kept, so it
    // stays registered.
    audio().setVolume(device, 0.8f); // no change, no call
    audio().setMuted(device, true);
    advance(0);
    EXPECT_EQ(volumeCalls, 1);
    EXPECT_EQ(muteCalls, 1);

    // The 0.1 change is queued before the listener is removed, so the removal is expected to drop
    // that pending call as well.
    audio().setVolume(device, 0.1f);
    EXPECT_TRUE(audio().removePropertyListener(volumeListener));
    advance(0);
    EXPECT_EQ(volumeCalls, 1) << "a call still waiting when the listener was removed";
}

} // namespace
