// Start to the first drawn login window, beside a bare Xlib program that
// opens and draws one window, each started afresh in every iteration. Both
// are watched from outside: a damage object on the root window of a private
// Xvfb reports the first drawing into any window, so the client needs no
// hook of its own. The client asks a lesson service of this benchmark's own
// (on a free loopback port) for its configuration, never whatever else may
// listen. The iteration time is the client's; "times_bare" is the client's
// time over the bare program's. Each run gives their means over ten starts;
// the "_median" and "_min" lines are over five runs. With
// $BENCH_BEFORE_PROGRAM, an earlier build is started in each iteration too
// ("before_ms", "before_times_bare").

#include "tests/support/display/XvfbServer.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/process/ChildProcess.h"
#include "tools/lesson-service/LessonService.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class DamageWatch {
public:
    static std::unique_ptr<DamageWatch> open(const std::string& displayName)
    {
        Display* display = XOpenDisplay(displayName.c_str());
        if (!display)
            return nullptr;
        int eventBase = 0;
        int errorBase = 0;
        if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
            XCloseDisplay(display);
            return nullptr;
        }
        return std::unique_ptr<DamageWatch>(new DamageWatch(display, eventBase));
    }

    ~DamageWatch()
    {
        XDamageDestroy(m_display, m_damage);
        XCloseDisplay(m_display);
    }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // Forgets all drawing so far; the next drawing anywhere reports again.
    void reset()
    {
        XDamageSubtract(m_display, m_damage, None, None);
        XSync(m_display, True);
    }

    // Waits for the next drawing; false after `seconds` without one.
    bool waitForDrawing(double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == m_eventBase + XDamageNotify)
                    return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

private:
    DamageWatch(Display* display, int eventBase)
        : m_display(display)
        , m_eventBase(eventBase)
        , m_damage(XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty))
    {
        XSync(m_display, False);
    }

    Display* m_display;
    int m_eventBase;
    Damage m_damage;
};

struct PrivateDisplay {
    std::unique_ptr<x11test::XvfbServer> server;
    std::unique_ptr<DamageWatch> watch;
    std::filesystem::path home;
    std::unique_ptr<lessonservice::LessonService> service;
};

PrivateDisplay& privateDisplay()
{
    static PrivateDisplay display = [] {
        PrivateDisplay made;
        std::string whyNot;
        made.server = x11test::XvfbServer::start(false, whyNot);
        if (made.server)
            made.watch = DamageWatch::open(made.server->displayName());
        made.home = std::filesystem::temp_directory_path() / ("bench-start-up-" + std::to_string(getpid()));
        std::filesystem::create_directories(made.home);
        made.service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        if (!made.service->start(0))
            made.service.reset();
        return made;
    }();
    return display;
}

// Seconds from starting `program` to its first drawing on the display, or
// nothing when it drew nothing within ten seconds. The program is stopped
// afterwards and the display left quiet.
std::optional<double> secondsToFirstDrawing(PrivateDisplay& display, const std::string& program,
    std::vector<std::string> options = {})
{
    std::vector<std::string> variables { "DISPLAY=" + display.server->displayName(), "HOME=" + display.home.string(),
        "XDG_CONFIG_HOME=" + (display.home / "config").string(), "XDG_CACHE_HOME=" + (display.home / "cache").string(),
        "XDG_RUNTIME_DIR=" + display.home.string() };
    for (const char* name : { "PATH", "LANG", "PROJECT_RESOURCES_DIR" })
        if (const char* value = std::getenv(name))
            variables.push_back(std::string(name) + "=" + value);
    // The program keeps this one's standard streams, as when started by hand.
    testsupport::ChildProcess::Setup setup;
    setup.arguments = { program };
    setup.arguments.insert(setup.arguments.end(), options.begin(), options.end());
    setup.environment = std::move(variables);
    setup.input = STDIN_FILENO;
    setup.output = STDOUT_FILENO;
    setup.error = STDERR_FILENO;

    display.watch->reset();
    auto start = std::chrono::steady_clock::now();
    testsupport::ChildProcess child;
    if (!child.start(setup))
        return std::nullopt;
    bool drawn = display.watch->waitForDrawing(10);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.stop();
    // The server repaints what the closed window covered; let it settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display.watch->reset();
    if (!drawn)
        return std::nullopt;
    return seconds;
}

// The client built beside this benchmark, or another build of it named by
// $BENCH_CLIENT_PROGRAM (to compare two builds on the same display).
std::string clientProgram()
{
    const char* other = std::getenv("BENCH_CLIENT_PROGRAM");
    return other && *other ? other : CLIENT_PROGRAM;
}

// An earlier build of the client named by $BENCH_BEFORE_PROGRAM, started in
// every iteration beside the other two, so that a change is measured under
// the same load as what it changes; nothing when not set.
std::optional<std::string> beforeProgram()
{
    const char* before = std::getenv("BENCH_BEFORE_PROGRAM");
    return before && *before ? std::optional<std::string>(before) : std::nullopt;
}

void BM_StartToFirstDrawnLoginWindow(benchmark::State& state)
{
    state.SetLabel("time: spawn of the client to its first drawing (damage on a private Xvfb), its configuration "
                   "answered by this benchmark's lesson service; bare_ms: the same for a bare Xlib window; "
                   "times_bare: client over bare");
    auto& display = privateDisplay();
    if (!display.server || !display.watch) {
        state.SkipWithError("no Xvfb with the damage extension");
        return;
    }
    if (!display.service) {
        state.SkipWithError("the lesson service did not start");
        return;
    }
    double clientSeconds = 0;
    double bareSeconds = 0;
    double beforeSeconds = 0;
    auto before = beforeProgram();
    std::vector<std::string> clientOptions { "--lesson-service", display.service->baseUrl() };
    bool beforeFirst = false;
    for (auto _ : state) {
        auto bare = secondsToFirstDrawing(display, BARE_PROGRAM);
        // The two builds take turns at starting first: the program started
        // right after the bare one tends to be a little slower.
        std::optional<double> earlier = 0;
        if (before && beforeFirst)
            earlier = secondsToFirstDrawing(display, *before, clientOptions);
        auto client = secondsToFirstDrawing(display, clientProgram(), clientOptions);
        if (before && !beforeFirst)
            earlier = secondsToFirstDrawing(display, *before, clientOptions);
        beforeFirst = !beforeFirst;
        if (!bare || !client || !earlier) {
            state.SkipWithError("a program drew nothing within ten seconds");
            return;
        }
        bareSeconds += *bare;
        clientSeconds += *client;
        beforeSeconds += *earlier;
        state.SetIterationTime(*client);
    }
    auto runs = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bareSeconds * 1000 / runs;
    state.counters["times_bare"] = bareSeconds > 0 ? clientSeconds / bareSeconds : 0;
    if (before) {
        state.counters["before_ms"] = beforeSeconds * 1000 / runs;
        state.counters["before_times_bare"] = bareSeconds > 0 ? beforeSeconds / bareSeconds : 0;
    }
}
// Five runs of ten starts: the ratio's min and median over the runs are
// the figures to quote.
BENCHMARK(BM_StartToFirstDrawnLoginWindow)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
