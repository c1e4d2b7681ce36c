#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ClientLaunch;
namespace platform {
class WindowController;
}

// Watches a client that runs without a display and shows what a person would
// have seen: the login window is drawn to "login-window.png" as it comes up,
// the lesson room to "room-window.png" when the road reaches it (the run then
// ends with status 0); a road that ends back on the login panel leaves its
// last picture, message included, in "login-window-failed.png" (status 1).
// A start first removes those files (and kLessonClosesAtFile) that an
// earlier start left in the folder, so that it shows this start's road
// alone; the folder's other files stay.
// Without a launch link there is nothing to join and the run ends after the
// first picture (status 0); a link that the client ignores (not a lesson
// link, no usable code) ends it as soon, with the reason (status 1); a run
// that reaches neither end in time ends with status 1.
//
// A lesson held with other machines (its access names a message broker or a
// media server) is not over when the room is drawn: the run stays in it as a
// participant, redraws "room-window.png" every second, and ends with status 0
// when the room window closes (the lesson's end, or leaving it). When it
// closes because another program of the same login holds the lesson now
// (another computer, or a second client started with the same code), the
// lesson goes on for the others without this client: the run says so, leaves
// the time the class clock closes the lesson in kLessonClosesAtFile and ends
// with kPutOutByOwnLoginStatus, so that whoever started it (the run command,
// which keeps the lesson's servers up for the other participants) can tell
// that end from the others.
//
// SIGTERM, SIGINT and SIGHUP end the run at any step as Quit does (see
// ClientQuit): the lesson, if one is under way, is left; the program then
// ends by the signal (one it was started ignoring, but SIGINT, stays ignored).
class HeadlessRun : public std::enable_shared_from_this<HeadlessRun> {
public:
    HeadlessRun(std::shared_ptr<ClientLaunch> launch, std::filesystem::path folder, std::vector<std::string> links);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // The exit status of a run whose client left the lesson because its login
    // holds it elsewhere now. Apart from the usage's 2, the client ends with 0
    // or 1 otherwise.
    static constexpr int kPutOutByOwnLoginStatus = 3;
    // Written in the folder by such a run: the moment the lesson closes by
    // its class clock, in whole seconds since the Unix epoch, on a line; no
    // file when the run did not know it.
    static constexpr const char* kLessonClosesAtFile = "lesson-closes-at";

    // The folder named by $LESSON_CLIENT_SNAPSHOTS, else the user's cache folder.
    static std::filesystem::path defaultFolder();

    void start();
    // Stops watching the client: the run ends by another road (a stop signal's quit).
    void stop();

    static constexpr double kPollSeconds = 0.2;
    static constexpr double kGiveUpSeconds = 60;
    static constexpr double kRoomRedrawSeconds = 1;

private:
    void removeEarlierStartsFiles();
    void drawLoginWindow();
    void poll();
    // Why the run has nothing to join, if it has not.
    std::optional<std::string> nothingToJoin() const;
    bool draw(const char* name, bool roomWindow);
    void finish(int exitCode);
    // In a lesson with other machines: keeps the room's picture current until it closes.
    void stayInRoom();
    // Notes when the class clock of the room in `roomWindow` closes the lesson, while it runs.
    void noteLessonClose(platform::WindowController& roomWindow);
    // The end of a run whose login holds the lesson elsewhere now.
    void leaveToOwnLoginElsewhere();

    std::shared_ptr<ClientLaunch> m_launch;
    std::filesystem::path m_folder;
    std::vector<std::string> m_links;
    bool m_sawBusy { false };
    bool m_inRoom { false };
    // The lesson service refused this client's access: its login holds the lesson elsewhere.
    bool m_putOutByOwnLogin { false };
    // Seconds since the Unix epoch; none while not known.
    std::optional<std::int64_t> m_lessonClosesAt;
    double m_lastRoomPicture { 0 };
    double m_startedAt { 0 };
    std::shared_ptr<platform::Timer> m_timer;
};
