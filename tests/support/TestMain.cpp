#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <gtest/gtest.h>

// Fontconfig keeps its font catalogue for the life of the process and never
// frees it, nor does GLib what it allocates when it is loaded, nor OpenSSL
// the state of the media framework's DTLS threads; the leak checker of the
// sanitizer build is told so once, here.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:_dl_init\nleak:libcrypto.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read the English tables and the source tree's resources, whatever
    // the machine's locale.
    if (const char* dir = std::getenv("PROJECT_RESOURCES_DIR"); dir && *dir)
        platform::Bundle::main().setResourcesDirectory(dir);
    platform::Localization::shared().setLanguage("en");
    platform::RunLoop::main().adoptCurrentThreadAsMain();
    return RUN_ALL_TESTS();
}
