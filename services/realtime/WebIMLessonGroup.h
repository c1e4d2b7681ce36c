#pragma once

struct QVClassDataModel;

// The lesson's group on the instant-messaging service: every participant
// of the lesson access is a member of the lesson's group under the lesson's
// application key. The service keeps this membership; the lesson access is
// where the client (and the simulated service inside it) learns it, so
// group commands reach every room of the lesson.
class WebIMLessonGroup {
public:
    // Adds each participant with an id; nothing without a group or a key.
    static void enrol(const QVClassDataModel& lesson);
};
