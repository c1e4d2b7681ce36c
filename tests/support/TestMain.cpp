#include "platform/foundation/Bundle.h"
#include "platform/foundation/ExitWaits.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read the English tables and the source tree's resources, whatever
    // the machine's locale.
    if (const char* dir = std::getenv("PROJECT_RESOURCES_DIR"); dir && *dir)
        platform::Bundle::main().setResourcesDirectory(dir);
    platform::Localization::shared().setLanguage("en");
    platform::RunLoop::main().adoptCurrentThreadAsMain();
    int status = RUN_ALL_TESTS();
    // As the client's exit does: the media stops before any exit handler.
    platform::ExitWaits::runAll();
    return status;
}
