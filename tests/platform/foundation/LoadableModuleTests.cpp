#include "platform/foundation/LoadableModule.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using platform::LoadableModule;

class LoadableModuleTest : public testsupport::ProcessFixture {
protected:
    void TearDown() override
    {
        LoadableModule::setFolderForTesting(std::nullopt);
        ProcessFixture::TearDown();
    }
};

TEST_F(LoadableModuleTest, ModulesAreLookedForBesideTheProgramItself)
{
    EXPECT_EQ(LoadableModule::folder(), std::filesystem::canonical("/proc/self/exe").parent_path());
}

TEST_F(LoadableModuleTest, AModuleThatLoadsGivesItsEntry)
{
    LoadableModule::setFolderForTesting(TEST_MODULES_DIR);
    auto lookup = LoadableModule::find("libtest-entry-module.so", "lessonTestModuleEntry");
    ASSERT_NE(lookup.address, nullptr) << lookup.error;
    EXPECT_EQ(lookup.error, "");
    EXPECT_EQ(reinterpret_cast<int (*)()>(lookup.address)(), 7);
}

// Each way a module can fail gives nothing, with the file and the loader's
// reason in the answer and in the log; asked again, it fails again.
TEST_F(LoadableModuleTest, AModuleThatCannotServeSaysWhy)
{
    auto folder = tempDir() / "modules";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "libgarbage.so") << std::string(4096, 'x');
    std::ofstream(folder / "libempty.so");
    for (const char* module : { "libtest-entry-module.so", "libtest-out-of-step-module.so" })
        std::filesystem::copy_file(std::filesystem::path(TEST_MODULES_DIR) / module, folder / module);

    struct Case {
        const char* file;
        const char* symbol;
        const char* why;
    };
    const Case cases[] = {
        { "libmissing.so", "lessonTestModuleEntry", "No such file" },
        { "libgarbage.so", "lessonTestModuleEntry", "invalid ELF header" },
        { "libempty.so", "lessonTestModuleEntry", "too short" },
        { "libtest-out-of-step-module.so", "lessonTestModuleEntry", "undefined symbol: lessonFunctionNoProgramHas" },
        { "libtest-entry-module.so", "lessonEntryOfAnotherBuild", "has no lessonEntryOfAnotherBuild" },
    };
    LoadableModule::setFolderForTesting(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        log().clear();
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto lookup = LoadableModule::find(c.file, c.symbol);
            EXPECT_EQ(lookup.address, nullptr);
            EXPECT_NE(lookup.error.find((folder / c.file).string()), std::string::npos) << lookup.error;
            EXPECT_NE(lookup.error.find(c.why), std::string::npos) << lookup.error;
            EXPECT_TRUE(log().contains(c.why)) << log().joined();
        }
    }
}

// The sound server's worker may still look its module up while the process
// exits: what the loader keeps outlives the destructors that run at exit.
TEST_F(LoadableModuleTest, AWorkerStillLookingUpWhileTheProcessExitsFindsTheModule)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the loader's state is made, so it runs after
            // whatever destructor that state has: the worker goes on meanwhile.
            std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
            LoadableModule::setFolderForTesting(TEST_MODULES_DIR);
            LoadableModule::find("libtest-entry-module.so", "lessonTestModuleEntry");
            std::thread([] {
                for (;;) {
                    if (!LoadableModule::find("libtest-entry-module.so", "lessonTestModuleEntry").address)
                        std::_Exit(3);
                }
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
