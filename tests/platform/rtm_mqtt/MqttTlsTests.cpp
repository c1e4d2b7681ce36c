// Beyond loopback the broker speaks TLS: the client logs in only to a
// broker it verifies against the authority LESSON_CA_FILE names.
#include "platform/rtm/RtmBackend.h"
#include "platform/rtm/mqtt/MqttRtmBackend.h"
#include "tests/platform/rtm_mqtt/BrokerUser.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/MosquittoBroker.h"
#include "tests/support/net/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mqtttest {

using namespace platform;

class MqttTlsTest : public testsupport::ProcessFixture {
protected:
    // Clears the authority variable and the installed backend before the base teardown, so that
    // neither outlives this test and reaches the next one.
    void TearDown() override
    {
        ::unsetenv("LESSON_CA_FILE");
        RtmBackend::setCurrent(nullptr);
        ProcessFixture::TearDown();
    }

    // The completion of a log-in as 1001 to a TLS broker.
    std::optional<int> logIn(testsupport::MosquittoBroker& broker)
    {
        auto settings = MqttConnectionSettingsForTest();
        // Each call installs a new backend aimed at this broker's host and port, so the second
        // log-in in the test runs under whatever LESSON_CA_FILE names at that moment.
        RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { broker.host(), broker.port(), true }, settings));
        auto user = BrokerUser::create(kApp, "1001");
        user->login("token-1001");
        // lastResult() can still be empty if nothing arrived within the wait, which is why the
        // log-in's outcome is returned as an optional.
        waitUntil([&] { return !user->results.empty(); }, 10);
        auto result = user->lastResult();
        user->logout();
        return result;
    }
    // Short log-in and close timeouts keep a refused TLS handshake from holding the test for long.
    static MqttConnectionSettings MqttConnectionSettingsForTest()
    {
        MqttConnectionSettings settings;
        settings.loginTimeoutSeconds = 3;
        settings.closeGraceSeconds = 0.5;
        return settings;
    }
};

TEST_F(MqttTlsTest, TheClientLogsInOnlyToABrokerItVerifiesAgainstTheNamedAuthority)
{
    auto folder = tempDir() / "ca";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(testsupport::makeTestCertificates(folder));
    // The broker knows only user 1001 with token-1001, the pair logIn() uses, so a failure can
    // come only from the TLS check.
    testsupport::MosquittoBroker broker(std::map<std::string, std::string, std::less<>> { { "1001", "token-1001" } });
    broker.setTls(folder / "server.pem", folder / "server-key.pem");
    ASSERT_TRUE(broker.start()) << broker.error();

    ::setenv("LESSON_CA_FILE", (folder / "ca.pem").c_str(), 1);
    EXPECT_EQ(logIn(broker), RtmError::Ok);

    auto other = tempDir() / "other-ca";
    std::filesystem::create_directories(other);
    // A second authority made in its own folder; the broker still serves the certificate from the
    // first folder.
    ASSERT_TRUE(testsupport::makeTestCertificates(other));
    ::setenv("LESSON_CA_FILE", (other / "ca.pem").c_str(), 1);
    auto refused = logIn(broker);
    // value_or(Ok) counts a missing result as Ok, so the expectation fails both when the log-in is
    // accepted and when no answer comes at all.
    EXPECT_NE(refused.value_or(RtmError::Ok), RtmError::Ok) << "another authority does not vouch for the broker";
}

} // namespace mqtttest
