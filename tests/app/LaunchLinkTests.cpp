/*
 * Checks how the client treats lesson links and launch arguments. It covers links opened through
 * Application::shared().openURLs while a login or a room is busy, and links whose code is missing
 * or empty. It covers a second start that passes its link to a running instance through
 * platform::LinkHandoff, and the option parsing done by handleOptions and takeServerOptions.
 * LaunchLinkTest starts the lesson service and the client before each test. The LaunchOptionsTest
 * cases call the option functions directly with string streams and need no client. Handoff tests
 * point XDG_RUNTIME_DIR at the test's temporary folder and restore it afterwards.
 */
#include "tests/app/ClientFixture.h"
#include "tests/support/ProcessFixture.h"

#include "app/ApplicationMain.h"
#include "platform/foundation/TrustedAuthority.h"
#include "platform/launch/LinkHandoff.h"
#include "platform/ui/Application.h"
#include "services/account/QVAccount.h"
#include "services/api/LessonServiceAddress.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using platform::Application;

namespace {

class LaunchLinkTest : public clienttest::ClientTest {
protected:
    // The base setup runs first, then the service, so the client starts against a live service.
    void SetUp() override
    {
        ClientTest::SetUp();
        startService();
        startClient();
    }
    // Counts the login bodies the service recorded, one per login attempt that reached it; tests
    // compare this to show that an ignored link sent nothing.
    std::size_t loginRequests() { return service().bodiesFor("User/loginCode").size(); }
};

TEST_F(LaunchLinkTest, ALinkDuringALoginIsLoggedAndIgnored)
{
    typeCodeAndJoin("731010");
    ASSERT_EQ(panel().loginStatus(), LoginView::Busy);
    // The link arrives while the typed code's login is still Busy and is dropped. After the road
    // ends there is exactly one login, and the stored account is the typed 731010, not the link's
    // 731001.
    Application::shared().openURLs({ "sonvary://lesson?code=731001" });
    EXPECT_TRUE(log().contains("ignored: a login is under way"));
    ASSERT_TRUE(waitForRoadEnd());
    EXPECT_EQ(loginRequests(), 1u);
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "731010");
}

TEST_F(LaunchLinkTest, ALinkWhileARoomIsOpenIsLoggedAndIgnored)
{
    typeCodeAndJoin("731010");
    ASSERT_TRUE(waitForRoadEnd());
    ASSERT_TRUE(roomShown());
    advance(3);
    Application::shared().openURLs({ "sonvary://lesson?code=731001" });
    EXPECT_TRUE(log().contains("ignored: a lesson room is open"));
    EXPECT_TRUE(roomShown());
    EXPECT_FALSE(loginWindow().isVisible());
    // Settling the UI lets any deferred work from the link run before the request count is
    // checked.
    ui().settle();
    EXPECT_EQ(loginRequests(), 1u);
}

TEST_F(LaunchLinkTest, ALinkWithoutEqualsSignJoinsNothing)
{
    // This path form has no "=" after a code key, so no code is found. The link is logged, the
    // panel stays CodeOnly with an empty field, and no login is sent.
    Application::shared().openURLs({ "sonvary://lesson/731010" });
    EXPECT_TRUE(log().contains("carries no usable lesson code"));
    EXPECT_EQ(panel().loginStatus(), LoginView::CodeOnly);
    EXPECT_EQ(codeField().stringValue(), "");
    ui().settle();
    EXPECT_EQ(loginRequests(), 0u);
}

TEST_F(LaunchLinkTest, AnEmptyCodeIsSentAsItIs)
{
    // With "==", the value taken for the code is empty, yet it is still sent rather than rejected.
    // Three seconds after the road ends, the panel is Usable again.
    Application::shared().openURLs({ "sonvary://lesson?code==731010" });
    ASSERT_TRUE(waitForRoadEnd());
    ASSERT_EQ(loginRequests(), 1u);
    EXPECT_EQ(service().bodiesFor("User/loginCode").front()["code"], "");
    advance(3);
    EXPECT_EQ(panel().loginStatus(), LoginView::Usable);
}

// A second start of the program hands its link to this client and ends.
TEST_F(LaunchLinkTest, ASecondStartHandsItsLinkToTheRunningClient)
{
    // Keeps the caller's value so it can be put back; an unset variable is remembered as absent,
    // not as an empty string.
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = previous ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", tempDir().c_str(), 1);

    platform::LinkHandoff running;
    // With no links, claimSingleInstance gives no exit code, so this process carries on as the
    // running client.
    EXPECT_FALSE(claimSingleInstance(running, {}));
    std::string program = "lesson-client";
    std::string link = "pelmora://lesson?code=731010";
    char* argv[] = { program.data(), link.data(), nullptr };
    // A second applicationMain with the link as its argument hands the link over and returns 0.
    // The running client then performs the join, even though the link uses a different scheme from
    // the other tests.
    EXPECT_EQ(applicationMain(2, argv), 0);
    ASSERT_TRUE(waitForRoadEnd());
    EXPECT_TRUE(roomShown());
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "731010");

    previous ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    platform::Log::setAlsoToStderr(false);
}

// handleOptions answers help with 0 and an unknown option with 2. A link, or no arguments, yields
// no code, so startup goes on. Output and errors are matched by substring, so an empty expectation
// always matches.
TEST(LaunchOptionsTest, OptionsAreNeverTakenForLinks)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> exitCode;
        std::string out;
        std::string errors;
    };
    const Case cases[] = {
        { { "--help" }, 0, "usage: lesson-client", "" },
        { { "-h" }, 0, "usage: lesson-client", "" },
        { { "--bogus\x1b]0;x\x07" }, 2, "", "unknown option --bogus?]0;x?" },
        { { "sonvary://lesson?code=731010" }, std::nullopt, "", "" },
        { {}, std::nullopt, "", "" },
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream errors;
        EXPECT_EQ(handleOptions(c.arguments, out, errors), c.exitCode);
        EXPECT_NE(out.str().find(c.out), std::string::npos);
        EXPECT_NE(errors.str().find(c.errors), std::string::npos) << errors.str();
    }
}

TEST(LaunchOptionsTest, TheServerOptionsAreTakenOutAndPointTheClientThere)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> exitCode;
        std::vector<std::string> left;
        std::string baseUrl;
        std::string authority;
        std::string error;
    };
    // Saved so every case starts from the same address and the test can restore it at the end.
    const std::string unchanged = LessonServiceAddress::baseUrl();
    auto folder = testsupport::makeTempDir("lesson-ca-option");
    const auto authority = (folder / "ca.pem").string();
    // Creates the file so that it exists as a readable regular file; missing.pem is never created.
    std::ofstream(authority) << "-----BEGIN CERTIFICATE-----\n";
    const auto missing = (folder / "missing.pem").string();
    // Accepted server options are removed and other arguments are kept in order. On an error the
    // result is 2 and the arguments stay untouched. An address without a trailing slash gains one,
    // and "--help" is left in place.
    const Case cases[] = {
        { { "--lesson-service", "http://10.0.0.2:8642/api/", "sonvary://lesson?code=1" }, std::nullopt,
            { "sonvary://lesson?code=1" }, "http://10.0.0.2:8642/api/", "", "" },
        { { "sonvary://lesson?code=1", "--lesson-service=https://lessons.example/api" }, std::nullopt,
            { "sonvary://lesson?code=1" }, "https://lessons.example/api/", "", "" },
        { { "--lesson-service" }, 2, { "--lesson-service" }, unchanged, "", "needs an address" },
        { { "--lesson-service", "file:///etc/passwd" }, 2, { "--lesson-service", "file:///etc/passwd" }, unchanged, "",
            "must start with http:// or https://" },
        { { "--help" }, std::nullopt, { "--help" }, unchanged, "", "" },
        { { "--lesson-service", "https://10.0.0.2:8642/api/", "--lesson-ca", authority, "sonvary://lesson?code=1" }, std::nullopt,
            { "sonvary://lesson?code=1" }, "https://10.0.0.2:8642/api/", authority, "" },
        { { "--lesson-ca=" + authority }, std::nullopt, {}, unchanged, authority, "" },
        { { "--lesson-ca", missing }, 2, { "--lesson-ca", missing }, unchanged, "", "is not a file this user can read" },
        { { "--lesson-ca", folder.string() }, 2, { "--lesson-ca", folder.string() }, unchanged, "", "is not a file" },
        { { "--lesson-ca" }, 2, { "--lesson-ca" }, unchanged, "", "needs a file" },
    };
    for (const auto& c : cases) {
        // Both global settings are reset before each case, because a successful case changes them.
        LessonServiceAddress::setBaseUrl(unchanged);
        ::unsetenv("LESSON_CA_FILE");
        auto arguments = c.arguments;
        std::ostringstream errors;
        EXPECT_EQ(takeServerOptions(arguments, errors), c.exitCode) << c.arguments.front();
        EXPECT_EQ(arguments, c.left);
        EXPECT_EQ(LessonServiceAddress::baseUrl(), c.baseUrl);
        // value_or("") makes "no authority" compare equal to an empty expectation.
        EXPECT_EQ(platform::trustedAuthorityFile().value_or(""), c.authority);
        EXPECT_NE(errors.str().find(c.error), std::string::npos) << errors.str();
    }
    LessonServiceAddress::setBaseUrl(unchanged);
    ::unsetenv("LESSON_CA_FILE");
    std::filesystem::remove_all(folder);
}

TEST_F(LaunchLinkTest, ASecondStartRefusesALinkThatCannotBeHandedOver)
{
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = previous ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", tempDir().c_str(), 1);
    platform::LinkHandoff running;
    // This process claims Primary first, so each later LinkHandoff acts as a second start.
    ASSERT_EQ(running.claim(), platform::LinkHandoff::Role::Primary);
    // One code contains a line break and the other is 5000 digits long. Each is refused: the
    // second start returns 1 and logs the count.
    for (const std::string& link : { std::string("sonvary://lesson?code=7310\n10"), "sonvary://lesson?code=" + std::string(5000, '7') }) {
        platform::LinkHandoff second;
        EXPECT_EQ(claimSingleInstance(second, { link }), 1);
        EXPECT_TRUE(log().contains("refused 1 link(s)"));
    }
    platform::LinkHandoff third;
    // An ordinary link is handed over, and the second start returns 0.
    EXPECT_EQ(claimSingleInstance(third, { "sonvary://lesson?code=731010" }), 0);
    previous ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
