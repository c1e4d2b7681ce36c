#include "tests/support/ProcessFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The handler of the lesson links as a bare machine's opener runs it:
// xdg-open in its generic mode, with no desktop environment.
class DesktopEntryTest : public testsupport::ProcessFixture {
protected:
    static fs::path sourceDir()
    {
        const char* resources = std::getenv("PROJECT_RESOURCES_DIR");
        return resources ? fs::path(resources).parent_path() : fs::path();
    }
    static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(DesktopEntryTest, XdgOpenStartsTheClientWithTheLinkAsItsOneArgument)
{
    if (sourceDir().empty() || std::system("command -v xdg-open >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdg-open or the source folder is not at hand";
    // A client in a folder whose name needs quoting, standing in for the real one.
    fs::path home = tempDir() / "home";
    fs::path folder = tempDir() / "my programs";
    fs::create_directories(home);
    fs::create_directories(folder);
    fs::path client = folder / "lesson-client";
    fs::path received = tempDir() / "received";
    {
        std::ofstream script(client);
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << quoted(received) << "\n";
    }
    fs::permissions(client, fs::perms::owner_all);

    // xdg-open hands links to a handler only where a display is named; none is opened.
    std::string environment = "env -i PATH=/usr/bin:/bin DISPLAY=:99 HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(home / "data")
        + " XDG_CONFIG_HOME=" + quoted(home / "config") + " XDG_DATA_DIRS=/usr/share ";
    std::string install = environment + "bash " + quoted(sourceDir() / "scripts" / "install-desktop-entry.sh") + " "
        + quoted(client) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    std::string entry = read(home / "data" / "applications" / "lesson-client.desktop");
    EXPECT_EQ(entry.find("Exec=\""), std::string::npos) << entry;

    std::string open = environment + "xdg-open 'sonvary://lesson?code=731010' >/dev/null 2>&1";
    EXPECT_EQ(std::system(open.c_str()), 0);
    EXPECT_EQ(read(received), "1\nsonvary://lesson?code=731010\n");
}

} // namespace
