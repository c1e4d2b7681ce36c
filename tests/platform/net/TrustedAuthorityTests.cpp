// A lesson's servers beyond loopback speak TLS with a certificate the run
// command's own authority signs; the client trusts that authority only when
// LESSON_CA_FILE names it, and never a server it cannot verify.
#include "platform/net/HttpTransfer.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/TestCertificates.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(TrustedAuthorityTest, TheClientVerifiesATlsLessonServiceAgainstTheNamedAuthorityOnly)
{
    // The folder is expected to hold ca.pem, server.pem and server-key.pem afterwards; the service
    // and the client below use those files.
    auto folder = testsupport::makeTempDir("lesson-ca");
    ASSERT_TRUE(testsupport::makeTestCertificates(folder));
    std::string error;
    lessonservice::LessonService service(*lessonservice::LessonFile::parse(R"({"config": {"agoraAppId": "a"}})", error));
    // With setTls the service serves HTTPS, which the baseUrl check below confirms.
    service.setTls((folder / "server.pem").string(), (folder / "server-key.pem").string());
    ASSERT_TRUE(service.start(0));
    ASSERT_TRUE(service.baseUrl().starts_with("https://127.0.0.1:")) << service.baseUrl();
    platform::HttpRequest request { service.baseUrl() + "Init/getPCConfig", platform::HttpMethod::Post,
        { { "Content-Type", "application/json" } }, "{}", 10 };

    ::unsetenv("LESSON_CA_FILE");
    // With LESSON_CA_FILE unset, only the system's authorities count, and none of them signed this
    // certificate.
    auto unverified = platform::HttpTransfer::perform(request);
    EXPECT_FALSE(unverified.hasAnswer()) << "a server the system's authorities do not vouch for is refused";

    ::setenv("LESSON_CA_FILE", (folder / "ca.pem").c_str(), 1);
    // Once the test authority is named, the same request gets status 200 and a body containing
    // "code":0.
    auto verified = platform::HttpTransfer::perform(request);
    EXPECT_TRUE(verified.hasAnswer());
    EXPECT_EQ(verified.status, 200);
    EXPECT_NE(verified.body.find("\"code\":0"), std::string::npos) << verified.body;

    // Another authority does not vouch for it either.
    auto other = testsupport::makeTempDir("other-ca");
    // A second set of certificates brings its own authority, which did not sign the first server's
    // certificate.
    ASSERT_TRUE(testsupport::makeTestCertificates(other));
    ::setenv("LESSON_CA_FILE", (other / "ca.pem").c_str(), 1);
    EXPECT_FALSE(platform::HttpTransfer::perform(request).hasAnswer());
    ::unsetenv("LESSON_CA_FILE");

    // A certificate path that does not exist must make start fail.
    lessonservice::LessonService broken(*lessonservice::LessonFile::parse("{}", error));
    broken.setTls((folder / "missing.pem").string(), (folder / "server-key.pem").string());
    EXPECT_FALSE(broken.start(0)) << "a service without its certificate does not start";
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(other);
}

} // namespace
