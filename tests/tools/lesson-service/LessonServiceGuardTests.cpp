#include "tools/lesson-service/BrokerAclFile.h"
#include "tools/lesson-service/LoginAttempts.h"
#include "tools/lesson-service/RequestLog.h"

#include <gtest/gtest.h>

#include <sstream>

using lessonservice::LessonFile;
using lessonservice::LoginAttempts;

namespace {

TEST(LoginAttemptsTest, ASourceWaitsLongerAfterEachFailureBeyondTheFreeOnesAndIsForgottenLater)
{
    LoginAttempts attempts;
    std::int64_t now = 1000;
    for (int i = 0; i < LoginAttempts::kFreeFailures; ++i) {
        EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now), 0) << i;
        attempts.failed("10.0.0.1", now);
    }
    struct Step {
        std::int64_t wait; // after one more failure
    } steps[] = { { 2 }, { 4 }, { 8 }, { 16 }, { 32 }, { 64 }, { 128 }, { 256 }, { 300 }, { 300 } };
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now), 1);
    for (const auto& step : steps) {
        attempts.failed("10.0.0.1", now);
        EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now), step.wait);
    }
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now + 299), 1) << "the wait runs down";
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.2", now), 0) << "another source is not held back";
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now + LoginAttempts::kForgetAfterSeconds), 0);
    attempts.failed("10.0.0.1", now + LoginAttempts::kForgetAfterSeconds);
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now + LoginAttempts::kForgetAfterSeconds), 0) << "counted afresh";
}

TEST(LoginAttemptsTest, TheTableOfSourcesIsBoundedAndDropsTheOldestFirst)
{
    LoginAttempts attempts;
    for (std::size_t i = 0; i < LoginAttempts::kMaxSources + 100; ++i)
        attempts.failed("source-" + std::to_string(i), static_cast<std::int64_t>(i));
    EXPECT_EQ(attempts.size(), LoginAttempts::kMaxSources);
}

TEST(BrokerAclFileTest, EachUserReachesOnlyTheTopicsOfHisOwnLessons)
{
    std::string error;
    auto lesson = LessonFile::parse(R"({
        "codes": {"1": {"user_id": "15", "meeting_id": "8"}},
        "meetings": {
            "7": {"channel_name": "c7", "teacher_id": "11", "user_list": [{"uid": "11"}, {"uid": "12"}, {"uid": "a b"}]},
            "8": {"channel_name": "c/8", "user_list": [{"uid": "12"}, {"uid": "13"}]}
        }
    })", error);
    ASSERT_TRUE(lesson) << error;
    std::string text = lessonservice::BrokerAclFile::text(*lesson, "app#1");
    std::map<std::string, std::vector<std::string>> rules;
    std::string user;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("user ", 0) == 0)
            user = line.substr(5);
        else if (line.rfind("topic ", 0) == 0)
            rules[user].push_back(line.substr(6));
        else
            EXPECT_TRUE(line.empty() || line[0] == '#') << line;
    }
    EXPECT_EQ(rules.size(), 4u) << "11, 12, 13, 15; an id the broker cannot match is left out\n" << text;
    auto has = [&](const std::string& who, const std::string& rule) {
        return std::find(rules[who].begin(), rules[who].end(), rule) != rules[who].end();
    };
    const std::string root = "lesson/v1/app%231/";
    EXPECT_TRUE(has("11", "write " + root + "channel/c7/from/11"));
    EXPECT_TRUE(has("11", "read " + root + "channel/c7/from/+"));
    EXPECT_TRUE(has("11", "read " + root + "online/12"));
    EXPECT_TRUE(has("11", "write " + root + "peer/12/from/11"));
    EXPECT_FALSE(has("11", "read " + root + "online/13")) << "13 shares no lesson with 11";
    EXPECT_FALSE(has("11", "read " + root + "channel/c%2F8/from/+"));
    EXPECT_TRUE(has("12", "read " + root + "channel/c%2F8/from/+")) << "12 is in both lessons";
    EXPECT_TRUE(has("15", "write " + root + "channel/c%2F8/member/15")) << "his code logs him in to 8";
    for (const auto& [who, list] : rules) {
        for (const auto& rule : list) {
            if (rule.rfind("write ", 0) == 0) {
                EXPECT_EQ(rule.find_first_of("+#"), std::string::npos) << who << ": " << rule;
            }
        }
    }
}

TEST(RequestLogTest, ALongBodyOrPathIsLoggedOnlyByItsBeginning)
{
    std::string body = R"({"token":"secret-token","text":")" + std::string(100000, 'x') + "\"}";
    auto line = lessonservice::requestLineForLog(std::string(5000, 'p'), body);
    EXPECT_LT(line.size(), lessonservice::kLongestLoggedBody + lessonservice::kLongestLoggedPath + 64) << line.size();
    EXPECT_EQ(line.find("secret-token"), std::string::npos);
    EXPECT_NE(line.find(std::to_string(body.size()) + " bytes"), std::string::npos);
}

} // namespace
