#include "BuildConfig.h"
#include "tests/app/ClientFixture.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/process/DesktopEntryCommand.h"
#include "tests/support/process/OwnUserEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path sourceDir() { return fs::path(BUILD_RESOURCES_DIR).parent_path(); }

// The handler of the lesson links as a bare machine's opener runs it:
// xdg-open in its generic mode, with no desktop environment.
class DesktopEntryTest : public testsupport::ProcessFixture {
protected:
    fs::path home() const { return tempDir() / "home"; }
    fs::path data() const { return home() / "data"; }
    // A user of his own, with a display named (xdg-open hands links to a
    // handler only then) that is never opened.
    std::string environment() const
    {
        return "env -i PATH=/usr/bin:/bin DISPLAY=:99 HOME=" + quoted(home()) + " XDG_DATA_HOME=" + quoted(data())
            + " XDG_CONFIG_HOME=" + quoted(home() / "config") + " XDG_DATA_DIRS=/usr/share ";
    }
    int runScript(const fs::path& script, const std::string& arguments) const
    {
        fs::create_directories(home());
        std::string command = environment() + "bash " + quoted(script) + " " + arguments + " >" + quoted(tempDir() / "script.out") + " 2>&1";
        return std::system(command.c_str());
    }
    std::string scriptOutput() const { return read(tempDir() / "script.out"); }
};

TEST_F(DesktopEntryTest, XdgOpenStartsTheClientWithTheLinkAndTheServiceItWasSetUpFor)
{
    // The set-up installs it.
    ASSERT_EQ(std::system("command -v xdg-open >/dev/null 2>&1"), 0) << "xdg-open is not installed";
    // A client in a folder whose name needs quoting, standing in for the real one.
    fs::path folder = tempDir() / "my programs";
    fs::create_directories(folder);
    fs::path client = folder / "lesson-client";
    fs::path received = tempDir() / "received";
    std::ofstream(client) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << quoted(received) << "\n";
    fs::permissions(client, fs::perms::owner_all);
    fs::path authority = tempDir() / "downloads" / "the run ca.pem";
    fs::create_directories(authority.parent_path());
    std::ofstream(authority) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    const fs::path kept = data() / "lesson-client" / "lesson-ca.pem";

    struct Case {
        std::string setUp;
        std::string received;
    };
    const Case cases[] = {
        { "", "1\nsonvary://lesson?code=731010\n" },
        { "--lesson-service https://192.168.1.20:8642/api/ --lesson-ca " + quoted(authority),
            "5\n--lesson-service\nhttps://192.168.1.20:8642/api/\n--lesson-ca\n" + kept.string() + "\nsonvary://lesson?code=731010\n" },
        // Set up again: the service of the latest set-up, and no authority of an earlier one.
        { "--lesson-service http://127.0.0.1:27642/api/", "3\n--lesson-service\nhttp://127.0.0.1:27642/api/\nsonvary://lesson?code=731010\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setUp);
        ASSERT_EQ(runScript(sourceDir() / "scripts" / "install-desktop-entry.sh", quoted(client) + " " + c.setUp), 0) << scriptOutput();
        std::string entry = read(testsupport::installedDesktopEntry(data()));
        EXPECT_EQ(entry.find("Exec=\""), std::string::npos) << entry;
        fs::remove(received);
        std::string open = environment() + "xdg-open 'sonvary://lesson?code=731010' >/dev/null 2>&1";
        EXPECT_EQ(std::system(open.c_str()), 0);
        EXPECT_EQ(read(received), c.received);
    }
    EXPECT_FALSE(fs::exists(kept)) << "a set-up without an authority keeps none of an earlier one";
}

TEST_F(DesktopEntryTest, ASetUpThatCouldNotStandInTheEntryIsRefusedAndChangesNothing)
{
    fs::path notACertificate = tempDir() / "notes.txt";
    std::ofstream(notACertificate) << "hello\n";
    struct Case {
        std::string setUp;
        std::string said;
    };
    const Case cases[] = {
        { "--lesson-service 'https://h/$(touch x)/'", "in plain characters" },
        { "--lesson-service 'https://h/%u'", "in plain characters" },
        { "--lesson-service file:///etc/", "in plain characters" },
        { "--lesson-service", "needs an address" },
        { "--lesson-ca " + quoted(notACertificate) + " --lesson-service https://h/api/", "holds no certificate" },
        { "--lesson-service https://h/api/ --lesson-ca " + quoted(tempDir() / "missing.pem"), "cannot read" },
        { "--lesson-ca " + quoted(notACertificate), "goes with --lesson-service" },
        { "--bogus", "unknown option" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setUp);
        EXPECT_NE(runScript(sourceDir() / "scripts" / "install-desktop-entry.sh", c.setUp), 0);
        EXPECT_NE(scriptOutput().find(c.said), std::string::npos) << scriptOutput();
        EXPECT_FALSE(fs::exists(data())) << "nothing of the set-up is written";
    }
}

// A participant on another machine than the lesson's servers, set up with
// scripts/set-up-client.sh, opens a lesson link while no client runs: the
// client the desktop entry starts joins that lesson service, over TLS,
// verified against the authority he was given.
class LinkFromTheDesktopTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        // A checkout of the set-up script's own, whose set-up and build are
        // done: stand-ins for them, and the client that the test built.
        for (const auto* script : { "set-up-client.sh", "install-desktop-entry.sh" }) {
            fs::create_directories(checkout() / "scripts");
            fs::create_symlink(sourceDir() / "scripts" / script, checkout() / "scripts" / script);
        }
        fs::create_directory_symlink(sourceDir() / "resources", checkout() / "resources");
        for (const auto& [path, text] : { std::pair { checkout() / "scripts" / "setup.sh", "" }, { tempDir() / "bin" / "cmake", "" } }) {
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "#!/bin/sh\n" << text;
            fs::permissions(path, fs::perms::owner_all);
        }
        fs::create_directories(checkout() / "build" / "app");
        fs::create_symlink(LESSON_CLIENT_PROGRAM, checkout() / "build" / "app" / "lesson-client");

        for (const auto* authority : { "servers", "elsewhere" }) {
            fs::create_directories(tempDir() / authority);
            ASSERT_TRUE(testsupport::makeTestCertificates(tempDir() / authority));
        }
        fs::copy_file(tempDir() / "servers" / "ca.pem", tempDir() / "ca.pem");

        m_service = std::make_unique<lessonservice::LessonService>(clienttest::startedLesson());
    }
    // Serves the lesson over TLS with the certificate `authority`'s folder holds.
    void startService(const std::string& authority)
    {
        m_service->setTls((tempDir() / authority / "server.pem").string(), (tempDir() / authority / "server-key.pem").string());
        ASSERT_TRUE(m_service->start(0));
        ASSERT_TRUE(m_service->baseUrl().starts_with("https://127.0.0.1:")) << m_service->baseUrl();
        // Nothing answers there: the messaging stays away, the lesson goes on.
        m_service->setServerAddresses("mqtts://127.0.0.1:9", "");
    }
    lessonservice::LessonService& service() { return *m_service; }

    fs::path checkout() const { return tempDir() / "checkout"; }
    // The user's environment: his own folders, no display, no sound server,
    // and the stand-in for the build's cmake.
    std::vector<std::string> userEnvironment() const
    {
        auto environment = testsupport::ownUserEnvironment(tempDir() / "user");
        std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("PATH="); });
        environment.push_back("PATH=" + (tempDir() / "bin").string() + ":/usr/bin:/bin");
        return environment;
    }

    bool setUpClient(const std::vector<std::string>& arguments)
    {
        testsupport::ChildProcess::Setup setup;
        setup.arguments = { "bash", (checkout() / "scripts" / "set-up-client.sh").string() };
        setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
        setup.environment = userEnvironment();
        setup.log = tempDir() / "set-up.out";
        testsupport::ChildProcess script;
        if (!script.start(setup))
            return false;
        auto status = script.waitForExit();
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    // Starts what the installed entry starts for `link`.
    void openLink(const std::string& link)
    {
        auto command = testsupport::desktopEntryCommand(read(testsupport::installedDesktopEntry(tempDir() / "user" / "data")), link);
        ASSERT_TRUE(command);
        testsupport::ChildProcess::Setup setup;
        setup.arguments = *command;
        setup.environment = userEnvironment();
        setup.log = tempDir() / "client.log";
        ASSERT_TRUE(m_client.start(setup));
    }
    bool clientLogs(const std::string& text)
    {
        waitUntil([&] { return read(tempDir() / "client.log").find(text) != std::string::npos || m_client.hasEnded(); }, 60);
        return read(tempDir() / "client.log").find(text) != std::string::npos;
    }

    std::unique_ptr<lessonservice::LessonService> m_service;
    testsupport::ChildProcess m_client;
};

TEST_F(LinkFromTheDesktopTest, JoinsTheLessonServiceThisMachineWasSetUpForOverTls)
{
    startService("servers");

    ASSERT_TRUE(setUpClient({ service().baseUrl(), (tempDir() / "ca.pem").string() })) << read(tempDir() / "set-up.out");
    // The copy the user was given may go: the set-up keeps its own.
    fs::remove(tempDir() / "ca.pem");
    openLink("sonvary://lesson?code=731010");
    EXPECT_TRUE(clientLogs("headless: the room window is drawn")) << read(tempDir() / "client.log");
    auto logins = service().bodiesFor("User/loginCode");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins.front()["code"], "731010");
}

TEST_F(LinkFromTheDesktopTest, AServiceTheAuthorityDoesNotVouchForIsNotAsked)
{
    startService("elsewhere");
    ASSERT_TRUE(setUpClient({ service().baseUrl(), (tempDir() / "ca.pem").string() })) << read(tempDir() / "set-up.out");
    openLink("sonvary://lesson?code=731010");
    EXPECT_TRUE(clientLogs("headless: the road ended on the login panel")) << read(tempDir() / "client.log");
    EXPECT_TRUE(service().bodiesFor("User/loginCode").empty());
}

} // namespace
