// A lesson's servers beyond loopback speak TLS with a certificate the run
// command's own authority signs; the client trusts that authority only when
// LESSON_CA_FILE names it, and never a server it cannot verify.
#include "platform/net/HttpTransfer.h"
#include "tests/support/ProcessFixture.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// An authority and a certificate for 127.0.0.1 signed by it, made as the run command makes them.
bool makeCertificates(const std::filesystem::path& folder)
{
    std::string dir = folder.string();
    std::string script = "cd '" + dir + "' && "
        "openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj '/CN=test authority' "
        "-keyout ca-key.pem -out ca.pem && "
        "openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout server-key.pem -out server.csr && "
        "printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 2 -sha256 "
        "-extfile server.ext -out server.pem";
    return std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
}

TEST(TrustedAuthorityTest, TheClientVerifiesATlsLessonServiceAgainstTheNamedAuthorityOnly)
{
    auto folder = testsupport::makeTempDir("lesson-ca");
    ASSERT_TRUE(makeCertificates(folder));
    std::string error;
    lessonservice::LessonService service(*lessonservice::LessonFile::parse(R"({"config": {"agoraAppId": "a"}})", error));
    service.setTls((folder / "server.pem").string(), (folder / "server-key.pem").string());
    ASSERT_TRUE(service.start(0));
    ASSERT_TRUE(service.baseUrl().starts_with("https://127.0.0.1:")) << service.baseUrl();
    platform::HttpRequest request { service.baseUrl() + "Init/getPCConfig", platform::HttpMethod::Post,
        { { "Content-Type", "application/json" } }, "{}", 10 };

    ::unsetenv("LESSON_CA_FILE");
    auto unverified = platform::HttpTransfer::perform(request);
    EXPECT_FALSE(unverified.hasAnswer()) << "a server the system's authorities do not vouch for is refused";

    ::setenv("LESSON_CA_FILE", (folder / "ca.pem").c_str(), 1);
    auto verified = platform::HttpTransfer::perform(request);
    EXPECT_TRUE(verified.hasAnswer());
    EXPECT_EQ(verified.status, 200);
    EXPECT_NE(verified.body.find("\"code\":0"), std::string::npos) << verified.body;

    // Another authority does not vouch for it either.
    auto other = testsupport::makeTempDir("other-ca");
    ASSERT_TRUE(makeCertificates(other));
    ::setenv("LESSON_CA_FILE", (other / "ca.pem").c_str(), 1);
    EXPECT_FALSE(platform::HttpTransfer::perform(request).hasAnswer());
    ::unsetenv("LESSON_CA_FILE");

    lessonservice::LessonService broken(*lessonservice::LessonFile::parse("{}", error));
    broken.setTls((folder / "missing.pem").string(), (folder / "server-key.pem").string());
    EXPECT_FALSE(broken.start(0)) << "a service without its certificate does not start";
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(other);
}

} // namespace
