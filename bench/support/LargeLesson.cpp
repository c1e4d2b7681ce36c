/*
 * Holds one large lesson between processes and reports its figures. It loads the room lessons and
 * adds the members to the small class. It then starts the servers and the lesson service, the
 * teacher's participant process, a MessagingCrowd for the members, the student and the teacher's
 * mute-all, timing each stage from log lines and clocks and sampling processor time and memory
 * through processorSeconds and memoryMiB. The order matters: the teacher must be in the messaging
 * channel before the press, the student starts while no member connects, and the threads are
 * joined before the student's logs and the settled flag are read. Finally it writes the report to
 * `out` and deletes the participants' logs only for a clean run.
 */
#include "bench/support/LargeLesson.h"

#include "bench/support/MessagingCrowd.h"
#include "bench/support/ProcessLoad.h"
#include "tests/support/process/ParticipantProcess.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/net/LessonServers.h"
#include "tools/lesson-service/BrokerAclFile.h"
#include "tools/lesson-service/LessonService.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Passed as --code to the participant program; kTeacherId is the sender whose channel messages the
// crowd watches.
constexpr const char* kTeacherCode = "732001";
constexpr const char* kTeacherId = "2001";
constexpr const char* kStudentCode = "732010";
// Seconds to wait for a participant's "ready" line and for the teacher's channel join.
constexpr double kReadyTimeout = 90;
// How long the mute-all may take to be acknowledged, and then to reach the members.
constexpr double kMuteAllTimeout = 180;
// The members' user ids: this and the next N - 1.
constexpr int kFirstMemberId = 30000;

double secondsBetween(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// E.g. fixed(1.234) gives "1.23" and fixed(60, 0) gives "60".
std::string fixed(double value, int decimals = 2)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The small class with `count` members more in its user list; their user ids.
std::vector<std::string> addMembers(lessonservice::LessonFile& lesson, int count)
{
    // at() throws when the small class meeting is missing; each member is appended with type "0"
    // and joined "0".
    auto& meeting = lesson.meetings.at(testsupport::RoomLessons::SmallClassMeeting);
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(std::to_string(kFirstMemberId + i));
        meeting["user_list"].push_back(
            { { "uid", ids.back() }, { "name", "Member " + std::to_string(i + 1) }, { "type", "0" }, { "joined", "0" } });
    }
    return ids;
}

// Joins into the messaging channel the participant's client logged as failed so far.
int failedJoins(const testsupport::ParticipantProcess& participant)
{
    // Each logged line ends in a newline, so counting newlines counts the lines.
    auto failed = participant.logLinesWith("join failed");
    return static_cast<int>(std::count(failed.begin(), failed.end(), '\n'));
}

// Waits (at most `seconds`) for the participant's client to log that it
// joined the messaging channel (it tries again after a failed join).
bool joinedChannel(const testsupport::ParticipantProcess& participant, double seconds)
{
    // Polls every 20 ms; earlier failed joins don't matter, since the client tries again and only
    // a success ends the wait.
    for (auto deadline = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < deadline;) {
        if (!participant.logLinesWith("join success").empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Processor time of `pid` over what `work` does, in seconds.
template<typename Work>
double cpuOver(pid_t pid, Work work)
{
    // If either reading fails, the result is 0 rather than nothing.
    auto before = processorSeconds(pid);
    work();
    auto after = processorSeconds(pid);
    return before && after ? *after - *before : 0;
}

} // namespace

// The switch covers every enumerator; the empty string is only for a value outside them.
std::string describe(MemberArrival arrival, double spreadSeconds)
{
    switch (arrival) {
    case MemberArrival::Before:
        return "settled before";
    case MemberArrival::Together:
        return "together";
    case MemberArrival::Spread:
        return "spread over " + fixed(spreadSeconds, 0) + " s";
    }
    return {};
}

std::optional<LargeLessonFigures> runLargeLesson(int members, const LargeLessonSettings& settings, std::ostream& out)
{
    // No codes means the lessons could not be loaded; the run gives nothing, and no message is
    // written.
    auto lesson = testsupport::RoomLessons::load();
    if (lesson.codes.empty())
        return std::nullopt;
    // The members go in before the service is built from the lesson, so the service and its
    // messaging tokens know them.
    auto memberIds = addMembers(lesson, members);
    const auto& meeting = lesson.meetings.at(testsupport::RoomLessons::SmallClassMeeting);
    lessonservice::LessonService service(lesson);
    testsupport::LessonServers servers;
    testsupport::LessonServers::Settings serverSettings;
    // Otherwise the servers keep their default access rules.
    if (settings.lessonAccessRules)
        serverSettings.accessRules = lessonservice::BrokerAclFile::text(lesson, lesson.config.value("agoraAppId", ""));
    if (!servers.start(service, serverSettings)) {
        out << servers.error() << "\n";
        return std::nullopt;
    }
    if (!service.start(0)) {
        out << "the lesson service did not start\n";
        return std::nullopt;
    }
    // Every broker figure below reads this process.
    pid_t broker = servers.broker->pid();
    const bool amongArrivals = settings.arrival != MemberArrival::Before;

    // One folder per process id, with a subfolder per member count and per code, so runs with
    // different counts keep their logs apart.
    auto folder = std::filesystem::temp_directory_path() / ("large-lesson-bench-" + std::to_string(::getpid()));
    auto start = [&](const char* code) {
        auto logs = folder / std::to_string(members) / code;
        std::filesystem::create_directories(logs);
        return std::make_unique<testsupport::ParticipantProcess>(settings.program,
            std::vector<std::string> { "--lesson-service", service.baseUrl(), "--code", code, "--room", "classroom" }, logs);
    };
    auto teacher = start(kTeacherCode);
    // The teacher's first line must start with "ready " within the timeout.
    if (auto ready = teacher->readLine(kReadyTimeout); !ready || !ready->starts_with("ready ")) {
        out << "the teacher did not get ready: " << ready.value_or("(nothing)") << "\n" << teacher->logTail() << "\n";
        return std::nullopt;
    }
    // His room opens before his client is in the messaging channel, and a
    // mute-all pressed before that never leaves his client.
    if (!joinedChannel(*teacher, kReadyTimeout)) {
        out << "the teacher did not join the messaging channel:\n" << teacher->logTail() << "\n";
        return std::nullopt;
    }

    LargeLessonFigures figures;
    figures.members = members;
    std::vector<MessagingCrowd::Member> crowdMembers;
    // A member without a token connects with an empty one.
    for (const auto& id : memberIds)
        crowdMembers.push_back({ id, service.messagingTokens().tokenOf(id).value_or("") });
    MessagingCrowd crowd({ servers.broker->host(), servers.broker->port(), lesson.config.value("agoraAppId", ""),
                             meeting.value("channel_name", "") },
        std::move(crowdMembers));
    // E.g. 500 members spread over 60 s may take 60 + 100 + 60 = 220 s.
    const double arrivalTimeout = 60 + members * 0.2 + (settings.arrival == MemberArrival::Spread ? settings.spreadSeconds : 0);
    // Read before the members start, so the broker's arrival time includes their connecting.
    auto brokerBefore = processorSeconds(broker);
    auto crowdStarted = Clock::now();
    crowd.startArriving(settings.arrival == MemberArrival::Spread ? settings.spreadSeconds : 0);
    std::optional<MessagingCrowd::Arrival> arrival;
    std::string error;
    // What the arrival cost the broker and this program, up to its end.
    auto arrivalSettled = [&] {
        arrival = crowd.waitUntilArrived(arrivalTimeout, error);
        if (auto after = processorSeconds(broker); after && brokerBefore)
            figures.brokerArrivalCpuSeconds = *after - *brokerBefore;
        figures.crowdCpuSeconds = crowd.processorSeconds();
        figures.rosterMessages = crowd.rosterMessagesReceived();
        figures.brokerPeakRss = memoryMiB(broker, "VmHWM").value_or(0);
        if (!arrival) {
            out << "the members did not all arrive: " << error << "\n";
            return false;
        }
        figures.arrivalSeconds = secondsBetween(crowdStarted, arrival->acknowledged);
        figures.settledSeconds = secondsBetween(crowdStarted, arrival->settled);
        return true;
    };
    if (!amongArrivals && !arrivalSettled())
        return std::nullopt;
    // Half the members, at least one: 7 members give 3, 1 member gives 1.
    if (amongArrivals && !crowd.waitForArrivals(static_cast<std::size_t>(std::max(1, members / 2)), arrivalTimeout)) {
        out << "half of the members did not arrive: " << crowd.arrivals() << " of " << members << "\n";
        return std::nullopt;
    }

    // The newly joining client, until his room is open and until his client
    // has joined the channel; among the arrivals while the teacher presses.
    std::unique_ptr<testsupport::ParticipantProcess> student;
    auto studentStarted = Clock::now();
    figures.studentStartSeconds = secondsBetween(crowdStarted, studentStarted);
    figures.membersAtStudentStart = static_cast<int>(crowd.arrivals());
    // The student's process starts while no member's connection is being opened, so it cannot
    // inherit a member socket before that socket is marked close-on-exec.
    crowd.whileNoneConnects([&] { student = start(kStudentCode); });
    // A student who never gets ready leaves readySeconds empty, which later makes the run give
    // nothing.
    auto joinStudent = [&] {
        auto ready = student->readLine(kReadyTimeout);
        if (!ready || !ready->starts_with("ready ")) {
            out << "the student did not get ready: " << ready.value_or("(nothing)") << "\n" << student->logTail() << "\n";
            return;
        }
        figures.readySeconds = secondsBetween(studentStarted, Clock::now());
        if (joinedChannel(*student, settings.joinTimeoutSeconds))
            figures.joinSeconds = secondsBetween(studentStarted, Clock::now());
        figures.failedJoins = failedJoins(*student);
        figures.joiningCpuSeconds = processorSeconds(student->pid()).value_or(0);
    };
    std::thread joining;
    std::thread settling;
    bool settled = false;
    // Among arrivals, the join and the settling run on threads while the teacher presses;
    // otherwise the join runs here, and the broker's time over it gets its own figure.
    if (amongArrivals) {
        joining = std::thread(joinStudent);
        settling = std::thread([&] { settled = arrivalSettled(); });
    } else {
        figures.brokerJoinCpuSeconds = cpuOver(broker, joinStudent);
    }

    // The teacher's mute-all, to every member there.
    figures.muteAllAddressed = static_cast<int>(crowd.watchFor(kTeacherId, "audioMuteAll"));
    // The teacher's client logs "sent success" once per acknowledged channel message.
    auto channelMessagesSent = [&] {
        auto lines = teacher->logLinesWith("sent success");
        return std::count(lines.begin(), lines.end(), '\n');
    };
    // A baseline, so that only a message sent after the press counts.
    auto sentBefore = channelMessagesSent();
    auto pressed = Clock::now();
    // An answer other than "ok" is reported, but the run goes on.
    if (auto answer = teacher->command("press allMuteBtn"); answer != "ok")
        out << "the teacher's mute-all was not pressed: " << answer << "\n";
    figures.pressSeconds = secondsBetween(pressed, Clock::now());
    // The client logs the broker's acknowledgement of each channel message it sent.
    for (auto deadline = Clock::now() + std::chrono::duration<double>(kMuteAllTimeout); Clock::now() < deadline;) {
        if (channelMessagesSent() > sentBefore) {
            figures.acknowledgedSeconds = secondsBetween(pressed, Clock::now());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Sorted times; the median is the element at size/2, e.g. the third of 4 or of 5.
    auto reached = crowd.waitForWatched(kMuteAllTimeout);
    figures.muteAllReached = static_cast<int>(reached.size());
    if (!reached.empty()) {
        figures.muteAllMedianSeconds = secondsBetween(pressed, reached[reached.size() / 2]);
        figures.muteAllLastSeconds = secondsBetween(pressed, reached.back());
    }
    // Both threads capture locals by reference and write figures, so they are joined before any of
    // these is read.
    if (joining.joinable())
        joining.join();
    if (settling.joinable())
        settling.join();
    auto logIns = student->logLinesWith("messaging: logging in as");
    figures.studentLogIns = static_cast<int>(std::count(logIns.begin(), logIns.end(), '\n'));
    // The settling thread has already written why.
    if (amongArrivals && !settled)
        return std::nullopt;
    figures.muteAllLaterReached = static_cast<int>(crowd.watchedByLaterArrivals());
    if (!figures.readySeconds)
        return std::nullopt;

    // The lesson runs undisturbed.
    struct Load {
        pid_t pid;
        double* cpu;
        double* rss;
        std::optional<double> before;
    } loads[] = { { student->pid(), &figures.studentCpu, &figures.studentRss, {} },
        { teacher->pid(), &figures.teacherCpu, &figures.teacherRss, {} }, { broker, &figures.brokerCpu, &figures.brokerRss, {} } };
    for (auto& load : loads)
        load.before = processorSeconds(load.pid);
    auto steady = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(settings.measureSeconds));
    // The real elapsed time is used, not measureSeconds: e.g. 1.5 s of processor time over 10 s is
    // 15 %.
    double wall = secondsBetween(steady, Clock::now());
    for (auto& load : loads) {
        if (auto after = processorSeconds(load.pid); after && load.before)
            *load.cpu = (*after - *load.before) / wall * 100;
        *load.rss = memoryMiB(load.pid, "VmRSS").value_or(0);
    }

    out << "\n== large lesson: teacher and student with cameras, " << members
        << " members on the messaging channel only, arriving " << describe(settings.arrival, settings.spreadSeconds)
        << (settings.lessonAccessRules ? ", the lesson service's access rules" : ", the shared access rules") << "\n";
    out << "  the " << members << " members arrived in " << fixed(figures.arrivalSeconds) << " s, each had heard of all after "
        << fixed(figures.settledSeconds) << " s, through " << figures.rosterMessages
        << " presences and memberships (the broker spent " << fixed(figures.brokerArrivalCpuSeconds)
        << " s of processor time on it" << (amongArrivals ? " and the student's join" : "") << ", its memory peaked at "
        << fixed(figures.brokerPeakRss, 1) << " MiB; the members' threads of this program spent " << fixed(figures.crowdCpuSeconds)
        << " s)\n";
    out << "  newly joining student, started after " << fixed(figures.studentStartSeconds) << " s with "
        << figures.membersAtStudentStart << " members there: room open after " << fixed(*figures.readySeconds)
        << " s; messaging channel joined "
        << (figures.joinSeconds ? "after " + fixed(*figures.joinSeconds) + " s" : "NOT within " + fixed(settings.joinTimeoutSeconds, 0) + " s")
        << ", after " << figures.studentLogIns << " log-in(s) to the broker and " << figures.failedJoins
        << " failed join(s); the student spent " << fixed(figures.joiningCpuSeconds) << " s of processor time"
        << (figures.brokerJoinCpuSeconds ? ", the broker " + fixed(*figures.brokerJoinCpuSeconds) + " s" : "") << "\n";
    out << "  teacher's mute-all, pressed " << (amongArrivals ? "with the student's start" : "once the student had joined")
        << " (his program answered the press after "
        << fixed(figures.pressSeconds, 3) << " s, logged the broker's acknowledgement after "
        << (figures.acknowledgedSeconds ? fixed(*figures.acknowledgedSeconds, 3) + " s" : std::string("-")) << ") reached "
        << figures.muteAllReached << " of the " << figures.muteAllAddressed << " members there";
    if (figures.muteAllLastSeconds)
        out << ": half after " << fixed(*figures.muteAllMedianSeconds, 3) << " s, all reached after "
            << fixed(*figures.muteAllLastSeconds, 3) << " s";
    // Members who arrived after the press, whether or not a mute-all reached them.
    if (amongArrivals)
        out << "; of the " << members - figures.muteAllAddressed << " who came later, " << figures.muteAllLaterReached
            << " got a mute-all of the teacher's";
    out << "\n  then for " << fixed(wall, 1) << " s, % of one core / VmRSS MiB: student " << fixed(figures.studentCpu, 1) << " / "
        << fixed(figures.studentRss, 1) << ", teacher " << fixed(figures.teacherCpu, 1) << " / " << fixed(figures.teacherRss, 1)
        << ", broker " << fixed(figures.brokerCpu, 1) << " / " << fixed(figures.brokerRss, 1) << " (the members received "
        << crowd.messagesReceived() << " messages in all)\n";

    // What the broker refused of anyone meanwhile, in its own words.
    std::istringstream brokerLog(servers.broker->output());
    for (std::string line; std::getline(brokerLog, line);)
        if (line.find("limits: refused") != std::string::npos)
            out << "  broker: " << line << "\n";

    // The participants are released before their log folder may be removed.
    student.reset();
    teacher.reset();
    // The participants' logs say why a lesson did not go as it should.
    bool clean = figures.joinSeconds && figures.failedJoins == 0 && figures.muteAllReached == figures.muteAllAddressed
        && figures.acknowledgedSeconds;
    std::error_code removeError;
    if (clean)
        std::filesystem::remove_all(folder / std::to_string(members), removeError);
    else
        out << "  the participants' logs are kept in " << (folder / std::to_string(members)).string() << "\n";
    return figures;
}

} // namespace bench
