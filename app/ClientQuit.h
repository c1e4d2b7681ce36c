#pragma once

#include <memory>
#include <string>

class ClientLaunch;

// The user's Quit, asked by something other than the client's windows (a
// stop signal). The lesson under way, if any, is left by its room's own road
// out, as the finish button leaves it once its question is answered: the
// media and the messaging channel left, the "exit" report sent to the lesson
// service, the room's windows closed and the login window back. The
// application then terminates with the Quit's status, as the login window's
// close terminates it, and its exit waits run. The first asking quits; one
// that comes while the quit is under way is logged and does nothing more.
//
// Asked by a stop signal, the first asking also decides how the program
// ends: by that signal, once its end has run (see StopSignals), so that the
// shell that runs it learns it was stopped, not quit.
class ClientQuit {
public:
    explicit ClientQuit(std::shared_ptr<ClientLaunch> launch);

    // The status the client ends with on Quit.
    static constexpr int kQuitStatus = 0;

    // `asker` names who asked, for the log ("SIGTERM").
    void quit(const std::string& asker);
    // As quit(), asked by the stop signal `signal`.
    void quitOnSignal(int signal);
    bool isUnderWay() const { return m_underWay; }

private:
    void leaveLessonUnderWay();

    std::shared_ptr<ClientLaunch> m_launch;
    bool m_underWay { false };
};
