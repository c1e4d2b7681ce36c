#pragma once

// The own camera around a share, as one table for the classroom and the
// small class: a camera that was off goes on for the share and off again
// when the share ends, whichever road ends it; one that was on stays on.
#include <ostream>

namespace testsupport::sharecamera {

enum class ShareEnd {
    ShareButton, // the sharer presses the share button again
    FinishButton, // finishing the class while sharing ends the share instead
};

struct Case {
    const char* what;
    bool cameraOffBefore;
    ShareEnd end;
};

inline void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

inline const Case kCases[] = {
    { "camera off, ended by the share button", true, ShareEnd::ShareButton },
    { "camera off, ended by finishing the class", true, ShareEnd::FinishButton },
    { "camera on, ended by the share button", false, ShareEnd::ShareButton },
    { "camera on, ended by finishing the class", false, ShareEnd::FinishButton },
};

} // namespace testsupport::sharecamera
