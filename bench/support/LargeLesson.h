#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace bench {

// A large lesson between processes: one teacher and one student, each a
// participant program with its camera on, and N members of the messaging
// channel only, each a plain broker connection of the benchmark with his own
// credentials and presence (MessagingCrowd), as real students whose video is
// paged off. The lesson file is the room lessons' small class with the N
// members added to its user list.
//
// The teacher comes in first, then the N members, then the student, the
// newly joining client. It times:
// - the members' arrival: until the broker acknowledged the last one's
//   membership, and until every member heard every member's presence and
//   membership (the broker passes each arrival on to all the others);
// - from the last member's arrival (everyone heard of everyone) to the
//   student's room being open, and to his join into the messaging channel
//   completing (the client logs it);
// - from the teacher's mute-all (the command to press his button) to his
//   program having handled the press, to his client logging the broker's
//   acknowledgement of the message, and to the message reaching every
//   member (the median and the last);
// and reads the processor time and resident memory of the student, the
// teacher and the broker, during the join and while the lesson then runs
// for `measureSeconds` undisturbed.
struct LargeLessonSettings {
    std::filesystem::path program;
    double measureSeconds { 10 };
    // How long the student's join may take before it counts as not completing.
    double joinTimeoutSeconds { 180 };
};

struct LargeLessonFigures {
    int members { 0 };
    // From the first member's connecting to the broker's acknowledging the
    // last membership, and to every member having heard of every other.
    double arrivalSeconds { 0 };
    double settledSeconds { 0 };
    std::optional<double> readySeconds;
    std::optional<double> joinSeconds;
    // The client's log line when the join completed with a failure.
    std::string joinFailure;
    // From the command to press the button to the teacher's program answering it, which it does once the press is handled.
    double pressSeconds { 0 };
    // From the same command to the teacher's log saying the broker acknowledged his message.
    std::optional<double> acknowledgedSeconds;
    std::optional<double> muteAllMedianSeconds;
    std::optional<double> muteAllLastSeconds;
    int muteAllReached { 0 };
    // Processor seconds the student spent from his start to the end of the join (or its wait).
    double joiningCpuSeconds { 0 };
    // Processor seconds the broker spent on the members' arrival and on the student's join.
    double brokerArrivalCpuSeconds { 0 };
    double brokerJoinCpuSeconds { 0 };
    // While the lesson runs: % of one core, and resident memory in MiB at the end.
    double studentCpu { 0 };
    double teacherCpu { 0 };
    double brokerCpu { 0 };
    double studentRss { 0 };
    double teacherRss { 0 };
    double brokerRss { 0 };
};

// Nothing (with the reason on `out`) when the lesson could not be held at all.
std::optional<LargeLessonFigures> runLargeLesson(int members, const LargeLessonSettings& settings, std::ostream& out);

} // namespace bench
