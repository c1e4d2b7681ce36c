#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadableModule, AMissingModuleGivesNothingAndSaysWhichFile)
{
    platform::LogCapture log;
    // Asked twice: a failed load is not remembered as loaded.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(platform::LoadableModule::symbol("liblesson-no-such-module.so", "entry"), nullptr);
    EXPECT_TRUE(log.contains("cannot load"));
    EXPECT_TRUE(log.contains("liblesson-no-such-module.so"));
}

} // namespace
