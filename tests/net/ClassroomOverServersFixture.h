#pragma once

#include "app/LessonNetworkBackends.h"
#include "platform/ui/UIDriver.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "tests/support/process/ParticipantProcess.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LessonServers.h"
#include "tools/lesson-service/LessonService.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// A lesson held between processes through a real message broker and media
// server: the student is this process, in the classroom room with headless
// windows; the teacher is a participant program of its own, driven on its
// input.
class ClassroomOverServersFixture : public ProcessFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A lesson service of its own run (messaging tokens made anew) on `port`
    // (0: any free one), with the rooms' lessons.
    void startService(int port);
    // Lets the lesson run, in real time and on the manual clock alike, until
    // `done` holds or `seconds` have passed.
    bool runUntil(const std::function<bool()>& done, double seconds = 20);
    // The teacher's program logs in with `code` and waits in its room; it
    // logs into `folder` (the test's own folder when empty).
    void startTeacher(const std::string& code, const std::filesystem::path& folder = {});
    // The student here takes the lesson access of `code` and opens the classroom.
    void joinAsStudent(const std::string& code);

    // The teacher's mute-all holds the student's microphone. A message sent
    // before the student has subscribed (again) is lost, and a mute-all in
    // force is not sent twice: so a try that goes unheard for a few seconds
    // is undone and made again, at most `attempts` times.
    bool teachersMuteAllReachesTheStudent(int attempts = 10);

    std::shared_ptr<CRViewController> controller() const { return room->ybVC(); }

    // The lesson starts this many seconds after the service, when set.
    std::optional<int> lessonStartsIn;
    // How long the service's media tokens last, when set (its default otherwise).
    std::optional<std::int64_t> mediaTokenLifetime;
    std::shared_ptr<LessonMediaBackend> media;
    std::optional<platform::UIDriver> ui;
    std::unique_ptr<lessonservice::LessonService> service;
    // Where the service keeps its login tokens, across a start again.
    std::filesystem::path m_loginTokensFile;
    LessonServers servers;
    std::unique_ptr<ParticipantProcess> teacher;
    std::shared_ptr<CRWindowController> room;
};

} // namespace testsupport
