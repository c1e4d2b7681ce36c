/*
 * Tests LessonServers, which reports the message broker and the media server named in the lesson
 * access last stored through QVSecretKeyManager. parseBrokerUrl accepts only the mqtt and mqtts
 * schemes with a bare host and an optional port. The other accessors follow whatever the latest
 * updateQVSKeys call stored, so a new access or a null one replaces the earlier servers.
 */
#include "services/account/LessonServers.h"
#include "services/account/QVSecretKeyManager.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

class LessonServersTest : public testsupport::ProcessFixture { };

TEST_F(LessonServersTest, BrokerAddressesAreReadOnlyInTheirOneForm)
{
    using Broker = LessonServers::Broker;
    struct Case {
        const char* url;
        std::optional<Broker> expected;
    };
    // Without a port, mqtt defaults to 1883 and mqtts to 8883, and the flag marks the secure
    // scheme. A trailing slash is accepted. The following are refused: an empty host, a port of 0
    // or above 65535, a port that is not all digits, user info, and a path before the port.
    const Case cases[] = {
        { "mqtt://127.0.0.1:1883", Broker { "127.0.0.1", 1883, false } },
        { "mqtt://lessons.example:8883/", Broker { "lessons.example", 8883, false } },
        { "mqtt://broker.local", Broker { "broker.local", 1883, false } },
        { "mqtts://192.168.1.20:8643", Broker { "192.168.1.20", 8643, true } },
        { "mqtts://broker.local", Broker { "broker.local", 8883, true } },
        { "mqtts://", std::nullopt },
        { "http://127.0.0.1:1883", std::nullopt },
        { "mqtt://", std::nullopt },
        { "mqtt://host:0", std::nullopt },
        { "mqtt://host:70000", std::nullopt },
        { "mqtt://host:12ab", std::nullopt },
        { "mqtt://user@host:1883", std::nullopt },
        { "mqtt://host/path:1883", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LessonServers::parseBrokerUrl(c.url), c.expected);
    }
}

TEST_F(LessonServersTest, TheLessonAccessNamesTheServersAndTheNextLessonReplacesThem)
{
    auto keys = QVSecretKeyManager::shareManager();
    keys->updateQVSKeys(std::make_shared<QVClassDataModel>(QVClassDataModel::fromJson(
        Json { { "broker_url", "mqtt://10.0.0.5:1884" }, { "sfu_url", "http://10.0.0.5:8088/janus" },
            { "sfu_token", "t1" }, { "sfu_room", "lesson-1-0a1b" } })));
    EXPECT_EQ(LessonServers::broker(), (LessonServers::Broker { "10.0.0.5", 1884, false }));
    EXPECT_EQ(LessonServers::mediaServerUrl(), "http://10.0.0.5:8088/janus");
    EXPECT_EQ(LessonServers::mediaServerToken(), "t1");
    EXPECT_EQ(LessonServers::mediaServerRoom(), "lesson-1-0a1b");

    // A lesson held in this process names none; unusable addresses count as none.
    keys->updateQVSKeys(std::make_shared<QVClassDataModel>(
        QVClassDataModel::fromJson(Json { { "broker_url", "tcp://x" }, { "sfu_url", "file:///etc/passwd" } })));
    // The scheme tcp is not a broker scheme and a file URL is not a media server, so both read as
    // none, along with the token and room the answer left out.
    EXPECT_EQ(LessonServers::broker(), std::nullopt);
    EXPECT_EQ(LessonServers::mediaServerUrl(), std::nullopt);
    EXPECT_EQ(LessonServers::mediaServerToken(), std::nullopt);
    EXPECT_EQ(LessonServers::mediaServerRoom(), std::nullopt) << "a service that names no room: the channel's";

    keys->updateQVSKeys(std::make_shared<QVClassDataModel>(
        QVClassDataModel::fromJson(Json { { "broker_url", "mqtt://h:1" }, { "sfu_url", "https://h/j" } })));
    // A null update after a usable one clears the servers too, so nothing of the earlier access is
    // kept outside the stored model.
    keys->updateQVSKeys(nullptr);
    EXPECT_EQ(LessonServers::broker(), std::nullopt) << "no answer: nothing of the earlier lesson stays";
    EXPECT_EQ(LessonServers::mediaServerUrl(), std::nullopt);
}

} // namespace
