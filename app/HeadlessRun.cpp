/*
 * Drives a display-less run from a repeating timer: start() clears the earlier start's files,
 * records the start time, watches for the access refusal that puts this login out, draws the login
 * window and schedules poll(). Each poll either ends the run through finish(), which stops the
 * timer and terminates the application, or moves it on: from the login road into the room, then,
 * for lessons with other machines, into stayInRoom(). The flags m_sawBusy, m_inRoom and
 * m_putOutByOwnLogin carry what earlier polls saw.
 */
#include "app/HeadlessRun.h"

#include "app/ClientLaunch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "services/account/LessonServers.h"
#include "services/api/LessonAccessRefusal.h"
#include "shell/app/LessonLink.h"
#include "shell/login/LoginView.h"
#include "shell/login/ViewController.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <system_error>

using platform::Log;

namespace {
// The picture names, each under m_folder; removed again by every start, together with
// kLessonClosesAtFile.
const char* const kLoginWindow = "login-window.png";
const char* const kDuringRoad = "login-window-during-road.png";
const char* const kFailed = "login-window-failed.png";
const char* const kRoomWindow = "room-window.png";
// A week: beyond it a lesson's times are taken as absurd, not as a close to wait for.
constexpr std::int64_t kLongestLessonLeftSeconds { 7 * 24 * 3600 };
} // namespace

HeadlessRun::HeadlessRun(std::shared_ptr<ClientLaunch> launch, std::filesystem::path folder, std::vector<std::string> links)
    : m_launch(std::move(launch))
    , m_folder(std::move(folder))
    , m_links(std::move(links))
{
}

HeadlessRun::~HeadlessRun() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// Only the first link counts; with no links the run ends with status 0, otherwise with 1.
std::optional<std::string> HeadlessRun::nothingToJoin() const
{
    if (m_links.empty())
        return "no display and no lesson link, so nothing to join; give the client a link such as "
               "sonvary://lesson?code=731010";
    const std::string& link = m_links.front();
    if (!LessonLink::isLessonLink(link))
        return "the link " + LessonLink::forLog(link)
            + " is not a lesson link (sonvary://lesson?code=..., or the pelmora or brisolet scheme), so nothing to join";
    if (!LessonLink::lessonCode(link))
        return "the link " + LessonLink::forLog(link) + " carries no usable lesson code, so nothing to join";
    return std::nullopt;
}

// Empty variables are skipped; for example, with only HOME=/home/u set the folder is
// /home/u/.cache/lesson-client/snapshots.
std::filesystem::path HeadlessRun::defaultFolder()
{
    if (const char* chosen = std::getenv("LESSON_CLIENT_SNAPSHOTS"); chosen && *chosen)
        return chosen;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        return std::filesystem::path(cache) / "lesson-client" / "snapshots";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".cache" / "lesson-client" / "snapshots";
    return std::filesystem::current_path() / "snapshots";
}

void HeadlessRun::start()
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    // The run goes on without its folder: every draw then fails and is logged.
    if (error)
        Log::write("headless: cannot make " + m_folder.string() + ": " + error.message());
    removeEarlierStartsFiles();
    // The give-up deadline of kGiveUpSeconds is counted from here.
    m_startedAt = platform::RunLoop::main().now();
    // Told before the room leaves, which it does on the same refusal.
    platform::NotificationCenter::defaultCenter().addObserver(this, LessonAccessRefusal::OpenedElsewhereNotification,
        [weak = weak_from_this()](const platform::Notification&) {
            if (auto self = weak.lock())
                self->m_putOutByOwnLogin = true;
        });
    // The login window is up once the client has started; a link is joined on the first turn of the loop.
    drawLoginWindow();
    // Repeats every kPollSeconds; the first poll comes after the link's join has had its first
    // turn.
    m_timer = platform::Timer::scheduled<HeadlessRun>(kPollSeconds, true, weak_from_this(),
        [](HeadlessRun& self, platform::Timer&) { self.poll(); });
}

void HeadlessRun::removeEarlierStartsFiles()
{
    // A file that is not there is no error for std::filesystem::remove, so only real failures are
    // logged.
    for (const char* name : { kLoginWindow, kDuringRoad, kFailed, kRoomWindow, kLessonClosesAtFile }) {
        std::error_code error;
        std::filesystem::remove(m_folder / name, error);
        if (error)
            Log::write("headless: cannot remove an earlier start's " + (m_folder / name).string() + ": " + error.message());
    }
}

void HeadlessRun::stop()
{
    if (m_timer)
        m_timer->invalidate();
}

// With roomWindow set, the window of the login controller's classroom window controller is drawn;
// with no room yet there is no window and the draw fails.
bool HeadlessRun::draw(const char* name, bool roomWindow)
{
    std::shared_ptr<platform::Window> window = m_launch->loginWindow();
    if (roomWindow) {
        auto controller = m_launch->loginController();
        window = controller && controller->crVideoWC() ? controller->crVideoWC()->window() : nullptr;
    }
    auto path = m_folder / name;
    if (!window || !platform::renderWindowToPng(*window, path)) {
        Log::write("headless: could not draw " + path.string());
        return false;
    }
    return true;
}

void HeadlessRun::drawLoginWindow()
{
    if (draw(kLoginWindow, false))
        Log::write("headless: the login window is drawn in " + (m_folder / kLoginWindow).string());
}

void HeadlessRun::poll()
{
    auto controller = m_launch->loginController();
    if (!controller) {
        finish(1);
        return;
    }
    // Once in the room, every later poll goes to stayInRoom() and nothing below is checked again.
    if (m_inRoom) {
        stayInRoom();
        return;
    }
    if (auto reason = nothingToJoin()) {
        Log::write("headless: " + *reason);
        finish(m_links.empty() ? 0 : 1);
        return;
    }
    auto room = controller->crVideoWC();
    // This check comes before the busy one, so a road that reaches the room is never taken for a
    // failure.
    if (room && room->isWindowLoaded() && room->window()->isVisible()) {
        std::filesystem::remove(m_folder / kDuringRoad);
        if (draw(kRoomWindow, true))
            Log::write("headless: the room window is drawn in " + (m_folder / kRoomWindow).string());
        // Without a broker or media server the lesson needs nothing more once drawn, and the run
        // ends with status 0.
        if (LessonServers::broker() || LessonServers::mediaServerUrl()) {
            Log::write("headless: staying in the lesson with the other participants; the room's picture is redrawn every "
                + std::to_string(int(kRoomRedrawSeconds)) + " s until it closes");
            m_inRoom = true;
            m_lastRoomPicture = platform::RunLoop::main().now();
            return;
        }
        finish(0);
        return;
    }
    bool busy = controller->loginView()->loginStatus() == LoginView::Busy;
    if (busy) {
        // The last picture of the road keeps the message a failure shows.
        m_sawBusy = true;
        // Redrawn on every busy poll, so the file always holds the road's latest picture.
        draw(kDuringRoad, false);
    } else if (m_sawBusy) {
        std::error_code error;
        std::filesystem::rename(m_folder / kDuringRoad, m_folder / kFailed, error);
        Log::write("headless: the road ended on the login panel; its last picture is in " + (m_folder / kFailed).string());
        finish(1);
        return;
    }
    // For example, with no room and no failure, the poll at about 60.2 s ends the run with status
    // 1; a road still busy then ends the same way.
    if (platform::RunLoop::main().now() - m_startedAt > kGiveUpSeconds) {
        Log::write("headless: neither the room nor a failure after " + std::to_string(int(kGiveUpSeconds)) + " s");
        finish(1);
    }
}

void HeadlessRun::stayInRoom()
{
    auto controller = m_launch->loginController();
    auto room = controller ? controller->crVideoWC() : nullptr;
    // A room the login controller no longer holds counts as closed, the same as a hidden window.
    if (!room || !room->window()->isVisible()) {
        if (m_putOutByOwnLogin) {
            leaveToOwnLoginElsewhere();
            return;
        }
        Log::write("headless: the room window closed; the run ends");
        finish(0);
        return;
    }
    // The close time is refreshed on every poll, ahead of the redraw throttle.
    noteLessonClose(*room);
    double now = platform::RunLoop::main().now();
    // With 0.2 s polls and 1 s between pictures, about every fifth poll draws.
    if (now - m_lastRoomPicture < kRoomRedrawSeconds)
        return;
    m_lastRoomPicture = now;
    // The picture is written beside its file and renamed over it, so a reader never sees half of one.
    draw(kRoomWindow, true);
}

void HeadlessRun::noteLessonClose(platform::WindowController& roomWindow)
{
    auto* classroom = dynamic_cast<CRWindowController*>(&roomWindow);
    auto room = classroom ? classroom->ybVC() : nullptr;
    if (!room || !room->hasClock())
        return;
    // The clock closes the room once the lesson's length and its overrun have gone by.
    std::int64_t left = 0;
    // Left = total + overrun - time gone, in seconds; for example 2700 + 300 - 1000 = 2000, so the
    // lesson closes 2000 s from now. An overflow or more than a week forgets the time.
    if (__builtin_add_overflow(room->totalTime(), room->delayTime(), &left)
        || __builtin_sub_overflow(left, room->alreadyTime(), &left) || left > kLongestLessonLeftSeconds) {
        m_lessonClosesAt.reset();
        return;
    }
    // Wall-clock time, not the run loop's, because the file states seconds since the Unix epoch
    // for another program to read.
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A negative remainder is clamped to zero: the lesson closes now.
    m_lessonClosesAt = now.count() + std::max<std::int64_t>(left, 0);
}

void HeadlessRun::leaveToOwnLoginElsewhere()
{
    Log::write("headless: this client left the lesson because its login joined it elsewhere (on another computer, "
               "or in another client started with the same code); the lesson goes on without it");
    auto path = m_folder / kLessonClosesAtFile;
    std::error_code error;
    // Removed first, so an earlier value never stays behind when the time is not known now.
    std::filesystem::remove(path, error);
    if (m_lessonClosesAt) {
        // Written beside its place and renamed into it, so a reader never sees half of it.
        auto written = path;
        written += ".new";
        std::ofstream file(written);
        file << *m_lessonClosesAt << "\n";
        file.close();
        // Checked after close(), so a failed final write also counts.
        bool wrote = !file.fail();
        if (wrote)
            std::filesystem::rename(written, path, error);
        if (!wrote || error)
            Log::write("headless: could not write " + path.string());
    }
    finish(kPutOutByOwnLoginStatus);
}

void HeadlessRun::finish(int exitCode)
{
    // Stopping the timer first keeps further polls from running while the application terminates.
    stop();
    platform::Application::shared().terminate(exitCode);
}
