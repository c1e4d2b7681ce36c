/*
 * Tests MqttArrivalGate, which admits arrivals per sender topic against a message budget and a
 * byte budget. The settings are a message rate and burst followed by a byte rate and burst, and
 * time is passed in seconds.
 */
#include "platform/rtm/mqtt/MqttArrivalGate.h"

#include <gtest/gtest.h>

using platform::MqttArrivalGate;

namespace {

TEST(MqttArrivalGateTest, EachSenderIsLetThroughUpToHisBurstAndThenAtHisRate)
{
    MqttArrivalGate gate({ 10, 20, 1000, 5000 });
    int admitted = 0;
    for (int i = 0; i < 100; ++i)
        admitted += gate.admit("lesson/v1/app/channel/c/from/7", 10, 0.0);
    EXPECT_EQ(admitted, 20) << "the burst of messages";
    EXPECT_TRUE(gate.admit("lesson/v1/app/channel/c/from/8", 10, 0.0)) << "another sender is not held back";
    // At 10 a second, 0.05 s refills only half a message.
    EXPECT_FALSE(gate.admit("lesson/v1/app/channel/c/from/7", 10, 0.05));
    EXPECT_TRUE(gate.admit("lesson/v1/app/channel/c/from/7", 10, 0.1)) << "a tenth of a second refills one";

    // Bytes: a burst of 5000, then 1000 a second.
    MqttArrivalGate bytes({ 1000, 1000, 1000, 5000 });
    // 3000 of the 5000 byte burst leaves 2000, so the second 3000 is refused; one second adds
    // 1000, making 3000, so the third passes.
    EXPECT_TRUE(bytes.admit("x/from/9", 3000, 0.0));
    EXPECT_FALSE(bytes.admit("x/from/9", 3000, 0.0));
    EXPECT_TRUE(bytes.admit("x/from/9", 3000, 1.0));
}

TEST(MqttArrivalGateTest, ManySendersKeepTheTableBoundedAndANewOneStartsWithHisBurst)
{
    MqttArrivalGate gate({ 1, 1, 1000, 1000 });
    // Each new sender's first message passes, even beyond kMaxSenders.
    for (std::size_t i = 0; i < MqttArrivalGate::kMaxSenders + 10; ++i)
        EXPECT_TRUE(gate.admit("t/from/" + std::to_string(i), 1, static_cast<double>(i) * 1e-6));
    // The last sender asks again 0.01 s later and is refused: his spent entry was kept, whereas a
    // fresh one would start with a burst of one and pass.
    EXPECT_FALSE(gate.admit("t/from/" + std::to_string(MqttArrivalGate::kMaxSenders + 9), 1, 0.01));
}

} // namespace
