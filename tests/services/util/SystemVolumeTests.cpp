#include "platform/audio/AudioSystem.h"
#include "services/util/SystemVolume.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class SystemVolumeTest : public testsupport::ProcessFixture {
protected:
    AudioSystem& audio() { return AudioSystem::shared(); }
    AudioDeviceID device() { return SystemVolume::getDefaultOutputDeviceID(); }
};

TEST_F(SystemVolumeTest, SettingClampsAndZeroMutesWithoutTouchingTheVolume)
{
    struct Case {
        float requested;
        float volume;
        bool muted;
    };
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

    audio().addOutputDevice({ .volume = 1.5f, .volumeSettable = false });
    EXPECT_EQ(SystemVolume::getSystemVolume(), 0) << "a value outside 0 to 1 reads as 0";
    EXPECT_FALSE(SystemVolume::setSystemVolume(0.5f));
    EXPECT_TRUE(SystemVolume::setSystemVolume(0)) << "muting needs only the mute switch";

    audio().addOutputDevice({ .volume = std::nullopt, .muteSettable = false }, true);
    EXPECT_EQ(SystemVolume::getSystemVolume(), 0);
    EXPECT_FALSE(SystemVolume::setSystemVolume(0));
}

} // namespace
