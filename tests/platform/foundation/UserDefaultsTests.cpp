/*
 * Checks that UserDefaults writes each change straight to its file with mode 0600 and that a
 * second instance on the same path reads it back. A truncated file must load as empty, be logged
 * and be kept aside as .corrupt while new writes still land. A save that cannot write must be
 * reported and leave the last good file in place. The fixture places the file under its temporary
 * folder.
 */
#include "platform/foundation/UserDefaults.h"
#include "tests/support/ProcessFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

namespace {

class UserDefaultsTest : public testsupport::ProcessFixture {
protected:
    std::filesystem::path file() const { return tempDir() / "store" / "defaults.json"; }
};

TEST_F(UserDefaultsTest, EveryWriteIsOnDiskPrivatelyAndASecondInstanceSeesIt)
{
    UserDefaults store(file());
    store.setString("token", "abc");
    store.setString("uid", "42");
    store.removeObjectForKey("uid");

    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The save goes through the .tmp path, which must be gone once it succeeds; the failed-save
    // test blocks that same path with a folder.
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp")) << "temporary file left behind";

    UserDefaults reader(file());
    EXPECT_EQ(reader.stringForKey("token"), "abc");
    EXPECT_EQ(reader.stringForKey("uid"), std::nullopt);
}

TEST_F(UserDefaultsTest, CorruptStoreReadsAsEmptyIsReportedAndKeptAside)
{
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << "{\"token\": \"abc\""; // truncated
    UserDefaults store(file());
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(log().contains("is not a JSON object"));
    EXPECT_TRUE(std::filesystem::exists(file().string() + ".corrupt"));
    store.setString("token", "new");
    EXPECT_EQ(UserDefaults(file()).stringForKey("token"), "new");
}

TEST_F(UserDefaultsTest, FailedSaveIsReportedAndLeavesTheOldFile)
{
    UserDefaults store(file());
    store.setString("token", "kept");
    // A folder where the temporary file must go makes the save fail.
    std::filesystem::create_directories(file().string() + ".tmp");
    store.setString("token", "lost");
    EXPECT_FALSE(store.lastSaveSucceeded());
    EXPECT_TRUE(log().contains("cannot write"));
    EXPECT_EQ(UserDefaults(file()).stringForKey("token"), "kept");
}

} // namespace
