#pragma once

// The one-to-one room's video area as the application delegate sees it:
// the global mouse monitor only asks it to show its control bar and start
// the bar's hide count again.
class OneToOneVideoArea {
public:
    virtual ~OneToOneVideoArea() = default;
    virtual void resetTimerCount() = 0;
};
