#pragma once

#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <string>

namespace platform {
class TextField;
}

// The lesson room window that the login opens until the classroom itself is
// built: the program's title, the lesson's channel and who joined it.
// Closing it leaves the lesson: the lesson values are blanked and the login
// window comes back.
class PlaceholderRoomWindowController : public platform::WindowController, public platform::WindowDelegate {
public:
    PlaceholderRoomWindowController() = default;

    // Fills the window for the lesson just accessed; run again for each lesson.
    void windowDidLoad() override;
    bool windowShouldClose(platform::Window& window) override;

    // What the window shows.
    std::string lessonText() const;
    const std::shared_ptr<platform::TextField>& lessonLabel() const { return m_lessonLabel; }

private:
    std::shared_ptr<platform::TextField> m_lessonLabel;
};
