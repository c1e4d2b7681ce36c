/*
 * Tests the system volume helpers against a simulated audio system. They cover clamping and muting
 * when setting a volume, reading devices whose values are bad or missing, and a volume listener
 * that must stay on the device it was added to.
 */
#include "platform/audio/AudioSystem.h"
#include "services/util/SystemVolume.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class SystemVolumeTest : public testsupport::ProcessFixture {
protected:
    AudioSystem& audio() { return AudioSystem::shared(); }
    // The default output device at the time of the call; 0 when no output device is left.
    AudioDeviceID device() { return SystemVolume::getDefaultOutputDeviceID(); }
};

TEST_F(SystemVolumeTest, SettingClampsAndZeroMutesWithoutTouchingTheVolume)
{
    struct Case {
        float requested;
        float volume;
        bool muted;
    };
    // 1.5 clamps to 1. Zero or below mutes and leaves the last volume, 0.3, in place. A later
    // positive value sets the volume and unmutes.
    const Case cases[] = {
        { 1.5f, 1.0f, false },
        { 0.3f, 0.3f, false },
        { -0.2f, 0.3f, true },
        { 0.0f, 0.3f, true },
        { 0.6f, 0.6f, false },
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(SystemVolume::setSystemVolume(c.requested)) << c.requested;
        EXPECT_FLOAT_EQ(*audio().volume(device()), c.volume) << c.requested;
        EXPECT_EQ(audio().isMuted(device()), c.muted) << c.requested;
    }
    EXPECT_FLOAT_EQ(SystemVolume::getSystemVolume(), 0.6f);
}

TEST_F(SystemVolumeTest, DevicesThatCannotBeReadOrSetReadAsZeroAndRefuse)
{
    audio().removeOutputDevice(device());
    EXPECT_EQ(device(), 0u);
    EXPECT_EQ(SystemVolume::getSystemVolume(), 0);
    EXPECT_FALSE(SystemVolume::setSystemVolume(0.5f));

    // The volume reads 1.5 and cannot be set: reading gives 0 and setting 0.5 fails, but setting 0
    // succeeds through the mute switch.
    audio().addOutputDevice({ .volume = 1.5f, .volumeSettable = false });
    EXPECT_EQ(SystemVolume::getSystemVolume(), 0) << "a value outside 0 to 1 reads as 0";
    EXPECT_FALSE(SystemVolume::setSystemVolume(0.5f));
    EXPECT_TRUE(SystemVolume::setSystemVolume(0)) << "muting needs only the mute switch";

    // With no volume at all and a mute switch that cannot be set, even muting fails.
    audio().addOutputDevice({ .volume = std::nullopt, .muteSettable = false }, true);
    EXPECT_EQ(SystemVolume::getSystemVolume(), 0);
    EXPECT_FALSE(SystemVolume::setSystemVolume(0));
}

TEST_F(SystemVolumeTest, VolumeListenerIsRemovedFromTheDeviceItWasAddedTo)
{
    auto speakers = device();
    int heard = 0;
    auto listener = SystemVolume::addVolumeListener([&] { ++heard; });
    ASSERT_NE(listener, 0u);

    // The default output changes while the listener is on: it stays with
    // the speakers, and removing it by its id takes it off them.
    auto headset = audio().addOutputDevice({ .name = "Headset" }, true);
    audio().setVolume(headset, 0.9f);
    audio().setVolume(speakers, 0.8f);
    // advance(0) runs the listener calls that are queued.
    advance(0);
    EXPECT_EQ(heard, 1) << "only the speakers' change";

    EXPECT_TRUE(SystemVolume::removeVolumeListener(listener));
    audio().setVolume(speakers, 0.2f);
    audio().setDefaultOutputDevice(speakers);
    audio().setVolume(speakers, 0.4f);
    advance(0);
    EXPECT_EQ(heard, 1) << "heard after its removal";
    // A second removal with the same id fails.
    EXPECT_FALSE(SystemVolume::removeVolumeListener(listener));

    audio().removeOutputDevice(headset);
    audio().removeOutputDevice(speakers);
    EXPECT_EQ(SystemVolume::addVolumeListener([&] { ++heard; }), 0u) << "no output, no listener";
}

} // namespace
