#pragma once

// The room messages of the classroom and the small-class room as one table:
// sender × command × what runs when it arrives (the local user watching,
// sharing himself, or held by a mute-all), and what the room must do.
#include <ostream>

namespace testsupport::roommessages {

// Lesson 9101: teacher 2001, assistant 2003; student 2014's account may
// share, 2011's may not.
enum class Before {
    Nothing, // nobody shares
    TeacherShares, // 2001 shares, the local user watches
    StudentShares, // 2014 shares, the local user watches
    LocalShares, // the local teacher shares
    MutedByTeacher, // 2001's mute-all holds the local student's microphone
};

struct Case {
    const char* what;
    const char* localCode;
    Before before;
    const char* sender;
    const char* action;
    // After the message: whether a share runs, who is stored as sharing,
    // and whether the local microphone is held.
    bool shareRuns;
    const char* storedSharer;
    bool microphoneHeld;
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

inline constexpr const char* kTeacher = "732001";
inline constexpr const char* kStudent = "732010";

inline const Case kCases[] = {
    { "a student whose account may not share starts one", kStudent, Before::Nothing, "2011", "startShareScreen", false, "", false },
    { "a student whose account may share starts one", kStudent, Before::Nothing, "2014", "startShareScreen", true, "2014", false },
    { "another start while a share runs", kStudent, Before::TeacherShares, "2014", "startShareScreen", true, "2001", false },
    { "a start while the local user shares", kTeacher, Before::LocalShares, "2014", "startShareScreen", true, "2001", false },
    { "a student stops the teacher's share", kStudent, Before::TeacherShares, "2011", "stopShareScreen", true, "2001", false },
    { "the assistant stops the teacher's share", kStudent, Before::TeacherShares, "2003", "stopShareScreen", false, "", false },
    { "the sharer stops his own share", kStudent, Before::StudentShares, "2014", "stopShareScreen", false, "", false },
    { "the teacher stops a student's share", kStudent, Before::StudentShares, "2001", "stopShareScreen", false, "", false },
    { "a student stops the local user's share", kTeacher, Before::LocalShares, "2011", "stopShareScreen", true, "2001", false },
    { "the assistant stops the local user's share", kTeacher, Before::LocalShares, "2003", "stopShareScreen", true, "2001", false },
    { "a student mutes everybody", kStudent, Before::Nothing, "2011", "audioMuteAll", false, "", false },
    { "a student mutes the teacher", kTeacher, Before::Nothing, "2011", "audioMuteAll", false, "", false },
    { "the assistant mutes everybody", kStudent, Before::Nothing, "2003", "audioMuteAll", false, "", true },
    { "a student frees everybody", kStudent, Before::MutedByTeacher, "2011", "audioUnmuteAll", false, "", true },
    { "the assistant frees everybody", kStudent, Before::MutedByTeacher, "2003", "audioUnmuteAll", false, "", false },
};

} // namespace testsupport::roommessages
