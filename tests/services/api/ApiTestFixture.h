/*
 * Shared fixture for the API tests. It runs a local lesson service built from one lesson
 * description, points the HTTP client at it, and records what TimedMessage would show. SetUp must
 * start the service before it hands the service's base URL to LessonServiceAddress, because the
 * URL holds the chosen port. Tests then send requests, wait on the main loop with waitUntil, and
 * inspect the bodies the service received.
 */
#pragma once

#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "services/api/TimedMessage.h"
#include "tests/support/ProcessFixture.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace apitest {

// One lesson: a teacher (code 5001), an assistant (5003) and a student (5010)
// in meeting 700, which started ten minutes before the service.
inline constexpr const char* lessonText = R"({
    "config": {"agoraAppId": "media-app-1", "app": {"newVer": "3.1.0", "update": "2", "updateMsg": "Please update",
               "updateUrl": "https://example.test/download"}},
    "codes": {
        "5001": {"user_id": "11", "token": "secret-token-teacher", "user_type": "1", "meeting_id": "700",
                 "config": {"screen_sharing": "1"}},
        "5003": {"user_id": "13", "token": "secret-token-assistant", "user_type": "3", "meeting_id": "700"},
        "5010": {"user_id": "4000000000", "token": "secret-token-student", "user_type": "0", "meeting_id": "700",
                 "config": {"screen_sharing": "0"}}
    },
    "meetings": {
        "700": {
            "start_in_seconds": -600, "duration": "2700", "countdown": "300", "forceclose": "600",
            "channel_name": "lesson-700", "channel_key": "secret-channel-key", "signaling_key": "secret-signaling-key",
            "uid": "0", "teacher_id": "99", "student_id": "4000000000", "assistant_id": "98",
            "easemob_app_key": "secret-im-app-key", "im_group_id": "group-700", "rtm_token": "secret-rtm-token",
            "play_volume": 90, "record_volume": "110", "audio_scenario": 3, "audio_profile": 4,
            "user_list": [
                {"uid": "11", "name": "Teacher", "type": "1"},
                {"uid": "13", "name": "Assistant", "type": "3"},
                {"uid": "4000000000", "name": "Student", "type": "0"}
            ],
            "videoEncoderConfiguration": {"vec_bitrate": "400", "vec_dimensions_width": "640",
                                          "vec_dimensions_height": "360", "vec_frameRate": "15"}
        }
    }
})";

// The time the service clock reports for every request. The join-time checks compare against it.
inline constexpr std::int64_t serviceTime { 1800000000 };

// A fresh process with the local lesson service on an ephemeral port, the
// client pointed at it, short timeouts and the timed messages recorded.
class ApiFixture : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        std::string error;
        auto lesson = lessonservice::LessonFile::parse(lessonText, error);
        // A lesson description that fails to parse stops the test with the parser's message.
        ASSERT_TRUE(lesson) << error;
        m_service = std::make_unique<lessonservice::LessonService>(*lesson);
        m_service->setClock([] { return serviceTime; });
        // start(0) must succeed before baseUrl() is read, because the URL carries the port the
        // system picked.
        ASSERT_TRUE(m_service->start(0));
        LessonServiceAddress::setBaseUrl(m_service->baseUrl());
        // Both the asynchronous and the synchronous timeouts are bounded, so a service that does
        // not answer fails a test quickly instead of hanging it.
        QVRequestModel::sharedInstance()->setTimeoutInterval(testsupport::kLocalServiceAnswerBound);
        QVHttpClient::sharedInstance()->setSynchronousTimeout(testsupport::kLocalServiceAnswerBound);
        // The presenter is replaced so that each message is captured with its display time instead
        // of being shown.
        TimedMessage::setPresenter([this](const std::string& text, double seconds) {
            m_shown.emplace_back(text, seconds);
        });
    }

    void TearDown() override
    {
        // The process state is torn down first, and the service is released last.
        ProcessFixture::TearDown();
        m_service.reset();
    }

    lessonservice::LessonService& service() { return *m_service; }
    const std::vector<std::pair<std::string, double>>& shown() const { return m_shown; }
    void clearShown() { m_shown.clear(); }

    // The body of the only request sent to `path` so far.
    platform::Json onlyBodyFor(const std::string& path)
    {
        // Flags a test when the count is not one. It returns an empty Json when nothing was sent
        // and the last body when several were.
        auto bodies = m_service->bodiesFor(path);
        EXPECT_EQ(bodies.size(), 1u) << path;
        return bodies.empty() ? platform::Json() : bodies.back();
    }

    // Runs the main loop until `flag` is set by a completion.
    void waitFor(const bool& flag) { ASSERT_TRUE(waitUntil([&] { return flag; })); }

private:
    std::unique_ptr<lessonservice::LessonService> m_service;
    std::vector<std::pair<std::string, double>> m_shown;
};

inline constexpr const char* unknownReason = "Something went wrong. Please try again.";

} // namespace apitest
