#include "app/ClientQuit.h"

#include "app/ClientLaunch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StopSignals.h"
#include "platform/ui/Application.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "shell/login/ViewController.h"

using platform::Log;

ClientQuit::ClientQuit(std::shared_ptr<ClientLaunch> launch)
    : m_launch(std::move(launch))
{
}

void ClientQuit::quit(const std::string& asker)
{
    if (m_underWay) {
        Log::write("quit: " + asker + " while the quit is under way; nothing more to do");
        return;
    }
    m_underWay = true;
    Log::write("quit: asked by " + asker + "; the client leaves its lesson, if one is under way, and quits as on Quit");
    leaveLessonUnderWay();
    platform::Application::shared().terminate(kQuitStatus);
}

void ClientQuit::quitOnSignal(int signal)
{
    // Only the first: one that comes during the quit changes nothing.
    if (!m_underWay)
        platform::StopSignals::endProgramBy(signal);
    quit(platform::StopSignals::name(signal));
}

void ClientQuit::leaveLessonUnderWay()
{
    auto login = m_launch ? m_launch->loginController() : nullptr;
    // The login road hands every lesson to the classroom; it never makes the other rooms' windows.
    auto* classroom = login ? dynamic_cast<CRWindowController*>(login->crVideoWC().get()) : nullptr;
    auto room = classroom ? classroom->ybVC() : nullptr;
    if (!room || !room->leaving().isRunning())
        return;
    // Without the finish button's question: nobody is there to answer it.
    // The road is done when the call returns (the media's leave completes
    // within it); what it sends goes out within the exit waits.
    room->quickClassVideo();
}
