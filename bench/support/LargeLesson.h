#pragma once

#include <cstddef>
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
// The teacher comes in first, then the N members, and the student, the
// newly joining client: after the members' arrival has settled (every
// member heard of every other), or while the members still arrive, all
// together or one by one over a while; then the student starts once half of
// them arrived, and the teacher presses mute-all at that moment. It times:
// - the members' arrival: until the broker acknowledged the last one's
//   membership, and until every member heard every member's presence and
//   membership (the broker passes each arrival on to all the others), and
//   counts the presences and memberships the members received meanwhile;
// - from the student's start to his room being open, and to his client
//   having joined the messaging channel (it logs it, and tries again after a
//   failed join), and how often his client logged in to the broker and
//   failed to join by then;
// - from the teacher's mute-all (the command to press his button) to his
//   program having handled the press, to his client logging the broker's
//   acknowledgement of the message, and to the message reaching every
//   member who had arrived by the press (the median and the last);
// and reads the processor time and resident memory of the student, the
// teacher and the broker (and its peak), during the arrival and the join and
// while the lesson then runs for `measureSeconds` undisturbed, and the
// processor time this program spent on being the members meanwhile (a
// member's own machine does a thousandth of it).
enum class MemberArrival {
    // All at once, settled before the student starts.
    Before,
    // All at once, the student and the mute-all among them.
    Together,
    // One by one at even intervals over `spreadSeconds`, the student and the mute-all among them.
    Spread,
};
struct LargeLessonSettings {
    std::filesystem::path program;
    double measureSeconds { 10 };
    // How long the student's join may take before it counts as not completing.
    double joinTimeoutSeconds { 180 };
    MemberArrival arrival { MemberArrival::Before };
    double spreadSeconds { 60 };
    // The broker's access rules: those the lesson service writes for the
    // lesson, one section per user naming each of his peers, as the run
    // command's broker has them; else the project's shared patterns
    // (resources/broker/acl), as most tests have them.
    bool lessonAccessRules { true };
};

// "settled before", "together", "spread over 60 s".
std::string describe(MemberArrival arrival, double spreadSeconds);

struct LargeLessonFigures {
    int members { 0 };
    // From the first member's connecting to the broker's acknowledging the
    // last membership, and to every member having heard of every other.
    double arrivalSeconds { 0 };
    double settledSeconds { 0 };
    // Presences and memberships the members received until then.
    std::size_t rosterMessages { 0 };
    // From the first member's connecting to the student's start (and the
    // teacher's mute-all), and how many members had arrived by then.
    double studentStartSeconds { 0 };
    int membersAtStudentStart { 0 };
    // From the student's start.
    std::optional<double> readySeconds;
    std::optional<double> joinSeconds;
    // Joins the client logged as failed (it tries again) until it joined or the wait ended.
    int failedJoins { 0 };
    // Log-ins of the student's client to the broker until then.
    int studentLogIns { 0 };
    // From the command to press the button to the teacher's program answering it, which it does once the press is handled.
    double pressSeconds { 0 };
    // From the same command to the teacher's log saying the broker acknowledged his message.
    std::optional<double> acknowledgedSeconds;
    std::optional<double> muteAllMedianSeconds;
    std::optional<double> muteAllLastSeconds;
    // Of the members who had arrived by the press.
    int muteAllReached { 0 };
    int muteAllAddressed { 0 };
    // Of those who arrived later, how many got a mute-all of the teacher all the same.
    int muteAllLaterReached { 0 };
    // Processor seconds the student spent from his start to the end of the join (or its wait).
    double joiningCpuSeconds { 0 };
    // Processor seconds the broker spent on the members' arrival and on the
    // student's join, apart when the student came after the arrival (else the
    // arrival's time holds the join's).
    double brokerArrivalCpuSeconds { 0 };
    std::optional<double> brokerJoinCpuSeconds;
    // Processor seconds this program's threads that are the members spent until their arrival settled.
    double crowdCpuSeconds { 0 };
    // The broker's peak resident memory, MiB.
    double brokerPeakRss { 0 };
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
