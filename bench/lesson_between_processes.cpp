// Lessons held between processes, as users have them: a private message
// broker and media server and the lesson service, then N participant
// programs of one lesson (the small-class lesson's teacher, assistant and
// students, each opening the classroom room, as the participant program
// does by default), each a process of its own with its camera's test
// pattern stamped with the capture time.
//
// Where the participants draw: on a private X server (--screen x11, the
// default), where each one's room window shows its tiles as the client
// does, every received picture decoded, converted, laid into its tile,
// drawn and put to the X server (capture to screen); or on the headless
// window system (--screen headless), where nothing is drawn (capture to
// the decoded picture only).
//
// Once every camera comes through, and after a warm-up, every participant
// measures for a while the delay of the next one's camera from capture to
// the decoded picture on its main thread (not to the screen; one clock for
// the machine), while this program reads each one's processor time (user
// and system, all threads) and memory from /proc (resident in all, and
// of it the heap and thread stacks, the program and its libraries, and
// memory shared with the X or sound server), every video paged on
// (each client receives and decodes all the others). Then, unless
// --paging off, every participant pages off every video but the one it
// watches, as a page of one tile does, and the load is read twice more:
// with paged-off videos only hidden (still received and decoded), and with
// them no longer received.
//
// What one received stream costs is (client CPU with N − client CPU with
// the smallest lesson) / (N − smallest), each the median over the clients;
// it is held against GStreamer alone decoding the same camera stream
// (the pattern, stamped, encoded as the publisher does) and converting it to
// BGRx in this process, measured in the same repetition.
//
//   bench_lesson_between_processes [--participants 2,6] [--warm-up SECONDS] [--measure SECONDS]
//                                  [--screen x11|headless|both] [--repetitions N] [--paging on|off]
//                                  [--program LABEL=PATH]...
//
// --program (repeatable) compares participant programs, say of two builds,
// lesson by lesson in each repetition; this build's program by default.
//
// Prints one table per lesson and a summary (min / median over the
// repetitions). Pin it with taskset: its children (the servers, the X
// server and the participants) inherit the cores.
//
// With --large-lesson N,... it holds large lessons instead (LargeLesson.h):
// a teacher and a student with cameras, headless, and N members on the
// messaging channel only; it times the student's join and the teacher's
// mute-all reaching the members, and reads what the student, the teacher
// and the broker cost, for each N. The members arrive all at once before
// the student comes (--arrival before, the default), or the student and the
// mute-all come while they still arrive, all at once (together) or one by
// one over SECONDS (spread:SECONDS). The broker has the access rules the
// lesson service writes for the lesson, as the run command's broker does
// (--access-rules lesson, the default), or the project's shared patterns
// (shared).
//
//   bench_lesson_between_processes --large-lesson 100,300,1000 [--arrival before|together|spread:SECONDS]
//                                  [--access-rules lesson|shared] [--measure SECONDS] [--repetitions N]

#include "bench/support/BareVideoDecode.h"
#include "bench/support/LargeLesson.h"
#include "bench/support/ProcessLoad.h"
#include "tests/support/process/ParticipantProcess.h"
#include "tests/support/display/XvfbServer.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/SampleSummary.h"
#include "tests/support/net/LessonServers.h"
#include "tools/lesson-service/LessonService.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::memoryMiB;
using bench::processorSeconds;
using bench::statusValue;
using testsupport::ParticipantProcess;
using testsupport::SampleSummary;

constexpr double kReadyTimeout = 90;
// Probes of one second each until every camera reaches its watcher.
constexpr int kSettleAttempts = 60;

enum class Screen { X11, Headless };

const char* nameOf(Screen screen) { return screen == Screen::X11 ? "x11" : "headless"; }

struct Options {
    std::vector<int> sizes { 2, 6 };
    double warmUp { 5 };
    double measure { 10 };
    std::vector<Screen> screens { Screen::X11 };
    int repetitions { 1 };
    bool paging { true };
    // Participant programs to compare side by side, by label; this build's when none is named.
    std::vector<std::pair<std::string, std::string>> programs;
    // Members of the large lessons to hold instead; none for the small ones.
    std::vector<int> largeLessons;
    bench::MemberArrival arrival { bench::MemberArrival::Before };
    double spreadSeconds { 60 };
    bool lessonAccessRules { true };
};

std::vector<int> sizesFrom(const std::string& list)
{
    std::vector<int> sizes;
    std::istringstream items(list);
    for (std::string size; std::getline(items, size, ',');)
        sizes.push_back(std::stoi(size));
    return sizes;
}

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        try {
            if (name == "--participants") {
                options.sizes = sizesFrom(value);
            } else if (name == "--large-lesson") {
                options.largeLessons = sizesFrom(value);
            } else if (name == "--arrival" && (value == "before" || value == "together")) {
                options.arrival = value == "before" ? bench::MemberArrival::Before : bench::MemberArrival::Together;
            } else if (name == "--arrival" && value.starts_with("spread:")) {
                options.arrival = bench::MemberArrival::Spread;
                options.spreadSeconds = std::stod(value.substr(7));
                if (!(options.spreadSeconds > 0))
                    return std::nullopt;
            } else if (name == "--access-rules" && (value == "lesson" || value == "shared")) {
                options.lessonAccessRules = value == "lesson";
            } else if (name == "--warm-up") {
                options.warmUp = std::stod(value);
            } else if (name == "--measure") {
                options.measure = std::stod(value);
            } else if (name == "--screen" && (value == "x11" || value == "headless" || value == "both")) {
                options.screens.clear();
                if (value != "headless")
                    options.screens.push_back(Screen::X11);
                if (value != "x11")
                    options.screens.push_back(Screen::Headless);
            } else if (name == "--repetitions") {
                options.repetitions = std::stoi(value);
            } else if (name == "--program" && value.find('=') != std::string::npos) {
                options.programs.emplace_back(value.substr(0, value.find('=')), value.substr(value.find('=') + 1));
            } else if (name == "--paging" && (value == "on" || value == "off")) {
                options.paging = value == "on";
            } else {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.warmUp < 0 || options.measure <= 0 || options.repetitions < 1
        || options.sizes.empty())
        return std::nullopt;
    for (int size : options.sizes)
        if (size < 2 || size > 8)
            return std::nullopt;
    for (int size : options.largeLessons)
        if (size < 1 || size > 5000)
            return std::nullopt;
    std::sort(options.largeLessons.begin(), options.largeLessons.end());
    if (options.programs.empty())
        options.programs.emplace_back("this build", LESSON_PARTICIPANT_PROGRAM);
    std::sort(options.sizes.begin(), options.sizes.end());
    options.sizes.erase(std::unique(options.sizes.begin(), options.sizes.end()), options.sizes.end());
    return options;
}

// The small class of the room lessons (teacher 2001, assistant 2003,
// students 2010 to 2014) with one student more, 2015, so that eight meet.
// Returns the log-in codes of its first `count` participants.
std::vector<std::string> smallClassOf(int count, lessonservice::LessonFile& lesson)
{
    auto extra = lesson.codes.at("732014");
    extra["user_id"] = "2015";
    extra["token"] = "room-token-2015";
    lesson.codes["732015"] = extra;
    auto& meeting = lesson.meetings.at(testsupport::RoomLessons::SmallClassMeeting);
    meeting["user_list"].push_back({ { "uid", "2015" }, { "name", "Student Fay" }, { "type", "0" }, { "joined", "0" } });
    std::vector<std::string> codes { "732001", "732003", "732010", "732011", "732012", "732013", "732014", "732015" };
    codes.resize(static_cast<std::size_t>(count));
    return codes;
}

// What a client's resident memory is made of, in MiB, and its threads.
struct MemoryParts {
    // Heap and thread stacks.
    std::vector<double> anonymous;
    // The program and the shared libraries it runs.
    std::vector<double> files;
    // Shared memory: the window's images shared with the X server, the sound server's buffers.
    std::vector<double> shared;
    std::vector<double> threads;

    void read(pid_t pid)
    {
        if (auto value = memoryMiB(pid, "RssAnon"))
            anonymous.push_back(*value);
        if (auto value = memoryMiB(pid, "RssFile"))
            files.push_back(*value);
        if (auto value = memoryMiB(pid, "RssShmem"))
            shared.push_back(*value);
        if (auto value = statusValue(pid, "Threads"))
            threads.push_back(*value);
    }
};

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return "?";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            if (!list.empty())
                list += ',';
            list += std::to_string(cpu);
        }
    return list;
}

std::string formatted(double value, int decimals = 1)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string spread(const std::optional<SampleSummary>& summary, int decimals = 1)
{
    if (!summary)
        return "-";
    return formatted(summary->minimum, decimals) + " / " + formatted(summary->median, decimals) + " / "
        + formatted(summary->maximum, decimals);
}

struct Participant {
    std::string code;
    std::string uid;
    std::unique_ptr<ParticipantProcess> process;
};

// What one receiving participant measured of the next one's camera.
struct DelayReading {
    std::string receiver;
    std::string sender;
    std::string answer;
    std::optional<double> count, minimum, median, p95;
    // The size of the last picture, "WIDTHxHEIGHT".
    std::string size;
};

DelayReading readDelay(const std::string& receiver, const std::string& sender, const std::string& answer)
{
    DelayReading reading { receiver, sender, answer, {}, {}, {}, {}, {} };
    std::istringstream words(answer);
    std::string ok;
    double count = 0, minimum = 0, median = 0, p95 = 0;
    if (words >> ok >> count >> minimum >> median >> p95 && ok == "ok") {
        reading.count = count;
        reading.minimum = minimum;
        reading.median = median;
        reading.p95 = p95;
        words >> reading.size;
    }
    return reading;
}

// What one lesson gave, the medians over its clients.
struct LessonFigures {
    double cpu { 0 };
    double rss { 0 };
    double hwm { 0 };
    double anonymous { 0 };
    double files { 0 };
    double shared { 0 };
    double threads { 0 };
    // The size most receivers got their pictures at.
    std::string receivedSize;
    // Frames each client drew on the X display per second (median), and
    // what the X server spent meanwhile, % of one core; 0 when headless.
    double framesDrawnPerSecond { 0 };
    double xServerCpu { 0 };
};

std::optional<double> median(const std::vector<double>& values)
{
    auto summary = SampleSummary::of(values);
    return summary ? std::optional(summary->median) : std::nullopt;
}

// One lesson of `size` participants, drawn on `display` (headless when
// null); nothing when it could not be held.
std::optional<LessonFigures> runLesson(
    int size, const Options& options, const std::filesystem::path& program, const x11test::XvfbServer* display)
{
    auto lesson = testsupport::RoomLessons::load();
    if (lesson.codes.empty())
        return std::nullopt;
    auto codes = smallClassOf(size, lesson);
    lessonservice::LessonService service(lesson);
    testsupport::LessonServers servers;
    if (!servers.start(service)) {
        std::cerr << servers.error() << "\n";
        return std::nullopt;
    }
    if (!service.start(0)) {
        std::cerr << "the lesson service did not start\n";
        return std::nullopt;
    }

    auto folder = std::filesystem::temp_directory_path() / ("lesson-bench-" + std::to_string(::getpid()));
    std::vector<Participant> participants;
    for (const auto& code : codes) {
        auto logs = folder / std::to_string(size) / code;
        std::filesystem::create_directories(logs);
        std::vector<std::string> arguments { "--lesson-service", service.baseUrl(), "--code", code, "--room", "classroom",
            "--stamp-capture-time" };
        if (display) {
            arguments.push_back("--display");
            arguments.push_back(display->displayName());
        }
        participants.push_back({ code, {}, std::make_unique<ParticipantProcess>(program, arguments, logs) });
    }
    // They log in and open the room side by side.
    for (auto& participant : participants) {
        auto ready = participant.process->readLine(kReadyTimeout);
        if (!ready || !ready->starts_with("ready ")) {
            std::cerr << "participant " << participant.code << " did not get ready: " << ready.value_or("(nothing)")
                      << "\n"
                      << participant.process->logTail() << "\n";
            return std::nullopt;
        }
        participant.uid = ready->substr(6);
    }

    auto everyone = [&](const std::function<std::string(std::size_t)>& command, double timeout) {
        for (std::size_t i = 0; i < participants.size(); ++i)
            participants[i].process->send(command(i));
        std::vector<std::string> answers;
        for (auto& participant : participants)
            answers.push_back(participant.process->readLine(timeout).value_or("(no answer)"));
        return answers;
    };
    auto watchNext = [&](double seconds) {
        return [&participants, seconds](std::size_t i) {
            return "delay " + participants[(i + 1) % participants.size()].uid + " " + formatted(seconds, 3);
        };
    };
    // Settled once every participant's camera reaches the next one, which
    // takes longer when the cores are short; then the warm-up.
    auto joined = std::chrono::steady_clock::now();
    double settled = -1;
    for (int attempt = 0; attempt < kSettleAttempts && settled < 0; ++attempt) {
        // Every video paged on, also of those who came in since.
        everyone([](std::size_t) { return std::string("videos all"); }, 30);
        auto probes = everyone(watchNext(1), 30);
        if (std::all_of(probes.begin(), probes.end(), [](const std::string& probe) { return probe.starts_with("ok "); }))
            settled = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
    }
    auto warmUp = "wait " + formatted(options.warmUp, 3);
    everyone([&](std::size_t) { return warmUp; }, options.warmUp + 30);
    // The room pages its strip again whenever somebody joins or leaves (with
    // eight, the strip holds fewer tiles than there are users, so the
    // page-two users stop arriving); each measurement starts from the
    // paging it asks for.
    everyone([](std::size_t) { return std::string("videos all"); }, 30);

    // Frames drawn on the X display so far, per participant.
    auto framesDrawn = [&] {
        std::vector<double> drawn;
        for (const auto& line : everyone([](std::size_t) { return std::string("drawn"); }, 30)) {
            std::istringstream words(line);
            std::string ok;
            double frames = 0;
            drawn.push_back(words >> ok >> frames && ok == "ok" ? frames : -1);
        }
        return drawn;
    };
    pid_t xServer = display ? display->serverPid() : 0;

    // Each participant watches the next one's camera while the load is read.
    auto drawnBefore = framesDrawn();
    std::vector<std::optional<double>> cpuBefore;
    for (auto& participant : participants)
        cpuBefore.push_back(processorSeconds(participant.process->pid()));
    auto xServerBefore = xServer ? processorSeconds(xServer) : std::nullopt;
    auto started = std::chrono::steady_clock::now();
    auto answers = everyone(watchNext(options.measure), options.measure + 30);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto xServerAfter = xServer ? processorSeconds(xServer) : std::nullopt;
    auto drawnAfter = framesDrawn();
    std::vector<double> drawRates;
    for (std::size_t i = 0; i < participants.size(); ++i)
        if (drawnBefore[i] >= 0 && drawnAfter[i] >= 0)
            drawRates.push_back((drawnAfter[i] - drawnBefore[i]) / wall);

    std::vector<DelayReading> readings;
    std::map<std::string, int> sizes;
    std::vector<double> medians, p95s, minimums, cpu, rss, hwm;
    MemoryParts parts;
    for (std::size_t i = 0; i < participants.size(); ++i) {
        auto& participant = participants[i];
        auto reading = readDelay(participant.uid, participants[(i + 1) % participants.size()].uid, answers[i]);
        if (reading.median) {
            minimums.push_back(*reading.minimum);
            medians.push_back(*reading.median);
            p95s.push_back(*reading.p95);
        }
        if (!reading.median) {
            // Both sides' logs, for a camera that does not come through.
            auto& sender = participants[(i + 1) % participants.size()];
            std::cerr << "-- " << reading.receiver << " saw nothing of " << reading.sender << "; its log:\n"
                      << participant.process->logTail() << "\n-- " << reading.sender << "'s log:\n"
                      << sender.process->logTail() << "\n";
        }
        if (!reading.size.empty())
            ++sizes[reading.size];
        readings.push_back(reading);
        pid_t pid = participant.process->pid();
        if (auto after = processorSeconds(pid); after && cpuBefore[i])
            cpu.push_back((*after - *cpuBefore[i]) / wall * 100);
        if (auto resident = memoryMiB(pid, "VmRSS"))
            rss.push_back(*resident);
        if (auto peak = memoryMiB(pid, "VmHWM"))
            hwm.push_back(*peak);
        parts.read(pid);
    }

    // Every participant keeps only the next one's video and pages off the
    // rest, as a page of one tile does: first with paged-off videos only
    // hidden (still received and decoded, as they used to be), then no
    // longer received.
    auto keepNext = [&](std::size_t i) { return "videos " + participants[(i + 1) % participants.size()].uid; };
    auto loadWhileWatching = [&] {
        everyone(keepNext, 30);
        everyone([&](std::size_t) { return warmUp; }, options.warmUp + 30);
        everyone(keepNext, 30);
        std::vector<std::optional<double>> before;
        for (auto& participant : participants)
            before.push_back(processorSeconds(participant.process->pid()));
        auto started = std::chrono::steady_clock::now();
        everyone(watchNext(options.measure), options.measure + 30);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::vector<double> load;
        for (std::size_t i = 0; i < participants.size(); ++i)
            if (auto after = processorSeconds(participants[i].process->pid()); after && before[i])
                load.push_back((*after - *before[i]) / elapsed * 100);
        return load;
    };
    std::vector<double> hiddenCpu, pagedCpu;
    if (options.paging) {
        everyone([](std::size_t) { return std::string("paging hide"); }, 30);
        hiddenCpu = loadWhileWatching();
        everyone([](std::size_t) { return std::string("paging stop"); }, 30);
        pagedCpu = loadWhileWatching();
    }

    std::cout << "\n== " << size << " participants in the classroom, "
              << (display ? "tiles drawn on X display " + display->displayName() : std::string("headless, nothing drawn"))
              << " ("
              << (settled >= 0 ? "every camera seen " + formatted(settled, 1) + " s after all were in"
                               : "some cameras never came through in " + std::to_string(kSettleAttempts) + " s")
              << ", warm-up " << formatted(options.warmUp, 0) << " s, measured " << formatted(wall, 1)
              << " s; load average " << loadAverage() << ")\n";
    std::cout << "delay from capture to the decoded picture on the main thread, ms (receiver <- sender: frames, min, "
                 "median, p95, size)\n";
    for (const auto& reading : readings) {
        std::cout << "  " << reading.receiver << " <- " << reading.sender << ": ";
        if (reading.median)
            std::cout << formatted(*reading.count, 0) << " frames, " << formatted(*reading.minimum, 0) << ", "
                      << formatted(*reading.median, 1) << ", " << formatted(*reading.p95, 0) << ", " << reading.size << "\n";
        else
            std::cout << reading.answer << "\n";
    }
    auto lowest = SampleSummary::of(minimums);
    auto typical = SampleSummary::of(medians);
    auto high = SampleSummary::of(p95s);
    std::cout << "  all pairs: min " << (lowest ? formatted(lowest->minimum, 0) : "-") << ", median of medians "
              << (typical ? formatted(typical->median, 1) : "-") << ", p95 median / worst "
              << (high ? formatted(high->median, 0) + " / " + formatted(high->maximum, 0) : "-") << "\n";
    std::cout << "per client (min / median / max across the " << size << " clients)\n";
    std::cout << "  CPU, % of one core, every video received:                 " << spread(SampleSummary::of(cpu)) << "\n";
    if (options.paging) {
        std::cout << "  CPU, % of one core, all but one paged off, only hidden:   "
                  << spread(SampleSummary::of(hiddenCpu)) << "\n";
        std::cout << "  CPU, % of one core, all but one paged off, not received:  "
                  << spread(SampleSummary::of(pagedCpu)) << "\n";
    }
    std::cout << "  VmRSS, MiB:         " << spread(SampleSummary::of(rss)) << "\n";
    std::cout << "  VmHWM, MiB:         " << spread(SampleSummary::of(hwm)) << "\n";
    std::cout << "  of VmRSS, MiB: heap and stacks " << spread(SampleSummary::of(parts.anonymous)) << "; program and libraries "
              << spread(SampleSummary::of(parts.files)) << "; shared memory " << spread(SampleSummary::of(parts.shared))
              << "\n";
    std::cout << "  threads:            " << spread(SampleSummary::of(parts.threads)) << "\n";
    LessonFigures figures;
    if (display) {
        std::cout << "  frames drawn on the X display per second: " << spread(SampleSummary::of(drawRates)) << "\n";
        if (xServerBefore && xServerAfter)
            figures.xServerCpu = (*xServerAfter - *xServerBefore) / wall * 100;
        std::cout << "the X server meanwhile, % of one core: " << formatted(figures.xServerCpu) << "\n";
        figures.framesDrawnPerSecond = median(drawRates).value_or(0);
    }

    participants.clear();
    std::error_code error;
    std::filesystem::remove_all(folder / std::to_string(size), error);
    // A client that got no picture of the one it watched did less than the
    // others; its lesson is left out of the summary.
    if (medians.size() != readings.size())
        std::cout << "(left out of the summary: " << readings.size() - medians.size()
                  << " client(s) saw nothing of the camera they watched)\n";
    if (!typical || !median(cpu) || medians.size() != readings.size())
        return std::nullopt;
    figures.cpu = *median(cpu);
    figures.rss = median(rss).value_or(0);
    figures.hwm = median(hwm).value_or(0);
    figures.anonymous = median(parts.anonymous).value_or(0);
    figures.files = median(parts.files).value_or(0);
    figures.shared = median(parts.shared).value_or(0);
    figures.threads = median(parts.threads).value_or(0);
    auto most = std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most != sizes.end())
        figures.receivedSize = most->first;
    return figures;
}

// The bare reference at the size receivers get: the camera's stream or the
// small one at half its width and height and a quarter of its bitrate.
struct BareReferences {
    std::map<std::string, bench::BareDecodeCost> bySize;

    static BareReferences measure()
    {
        BareReferences references;
        for (auto stream : { bench::CameraStream { 2001, 640, 360, 15, 400 }, bench::CameraStream { 2001, 320, 180, 15, 100 } }) {
            std::string error;
            auto cost = bench::measureBareDecode(stream, 600, error);
            std::string size = std::to_string(stream.width) + "x" + std::to_string(stream.height);
            if (!cost) {
                std::cerr << "the bare decode of " << size << " failed: " << error << "\n";
                continue;
            }
            std::cout << "bare GStreamer, one camera stream of " << size << " at " << stream.frameRate << " fps and "
                      << stream.bitrateKbps << " kbit/s decoded and converted to BGRx in this process: "
                      << formatted(cost->millisPerFrame, 3) << " ms per frame, " << formatted(cost->percentOfCore, 2)
                      << " % of one core\n";
            references.bySize[size] = *cost;
        }
        return references;
    }
};

// One summary line: min / median over the repetitions.
void summarise(const std::string& label, const std::vector<double>& values, int decimals = 1)
{
    auto summary = SampleSummary::of(values);
    std::cout << "  " << label << ": "
              << (summary ? formatted(summary->minimum, decimals) + " / " + formatted(summary->median, decimals) : "-")
              << "\n";
}

// The large lessons, each size once per repetition; a table of the medians
// over the repetitions, one column per size, so that what grows with the
// size shows along each row.
int holdLargeLessons(const Options& options)
{
    bench::LargeLessonSettings settings;
    settings.program = options.programs.front().second;
    settings.measureSeconds = options.measure;
    settings.arrival = options.arrival;
    settings.spreadSeconds = options.spreadSeconds;
    settings.lessonAccessRules = options.lessonAccessRules;
    std::cout << "large lessons, members arriving " << bench::describe(settings.arrival, settings.spreadSeconds)
              << (settings.lessonAccessRules ? ", the lesson service's access rules" : ", the shared access rules") << ", on cores "
              << cores() << ", load average " << loadAverage() << "\n";
    struct Row {
        const char* label;
        std::function<std::optional<double>(const bench::LargeLessonFigures&)> value;
        int decimals;
    };
    const Row rows[] = {
        { "members' arrival, s", [](const auto& f) { return std::optional(f.arrivalSeconds); }, 2 },
        { "every member heard of every member, s", [](const auto& f) { return std::optional(f.settledSeconds); }, 2 },
        { "presences and memberships to the members, thousands",
            [](const auto& f) { return std::optional(static_cast<double>(f.rosterMessages) / 1000); }, 0 },
        { "broker CPU on the arrival, s", [](const auto& f) { return std::optional(f.brokerArrivalCpuSeconds); }, 2 },
        { "this program's members' threads CPU, s", [](const auto& f) { return std::optional(f.crowdCpuSeconds); }, 2 },
        { "broker peak VmHWM, MiB", [](const auto& f) { return std::optional(f.brokerPeakRss); }, 1 },
        { "student started after, s", [](const auto& f) { return std::optional(f.studentStartSeconds); }, 2 },
        { "members there at the student's start", [](const auto& f) { return std::optional<double>(f.membersAtStudentStart); }, 0 },
        { "student's start to his room open, s", [](const auto& f) { return f.readySeconds; }, 2 },
        { "student's start to his channel join done, s", [](const auto& f) { return f.joinSeconds; }, 2 },
        { "student's log-ins to the broker", [](const auto& f) { return std::optional<double>(f.studentLogIns); }, 0 },
        { "student's failed joins into the channel", [](const auto& f) { return std::optional<double>(f.failedJoins); }, 0 },
        { "student CPU from start to joined, s", [](const auto& f) { return std::optional(f.joiningCpuSeconds); }, 2 },
        { "broker CPU on the student's join, s", [](const auto& f) { return f.brokerJoinCpuSeconds; }, 2 },
        { "mute-all pressed to the teacher's program answering, s", [](const auto& f) { return std::optional(f.pressSeconds); }, 3 },
        { "mute-all pressed to the broker's acknowledgement, s", [](const auto& f) { return f.acknowledgedSeconds; }, 3 },
        { "mute-all to half the members there, s", [](const auto& f) { return f.muteAllMedianSeconds; }, 3 },
        { "mute-all to every member there, s", [](const auto& f) { return f.muteAllLastSeconds; }, 3 },
        { "members there the mute-all reached", [](const auto& f) { return std::optional<double>(f.muteAllReached); }, 0 },
        { "later arrivals a mute-all reached", [](const auto& f) { return std::optional<double>(f.muteAllLaterReached); }, 0 },
        { "student CPU in the lesson, % of one core", [](const auto& f) { return std::optional(f.studentCpu); }, 1 },
        { "teacher CPU in the lesson, % of one core", [](const auto& f) { return std::optional(f.teacherCpu); }, 1 },
        { "broker CPU in the lesson, % of one core", [](const auto& f) { return std::optional(f.brokerCpu); }, 1 },
        { "student VmRSS, MiB", [](const auto& f) { return std::optional(f.studentRss); }, 1 },
        { "teacher VmRSS, MiB", [](const auto& f) { return std::optional(f.teacherRss); }, 1 },
        { "broker VmRSS, MiB", [](const auto& f) { return std::optional(f.brokerRss); }, 1 },
    };
    std::map<int, std::vector<bench::LargeLessonFigures>> held;
    bool allHeld = true;
    for (int repetition = 1; repetition <= options.repetitions; ++repetition) {
        std::cout << "\n#### repetition " << repetition << " of " << options.repetitions << ", load average " << loadAverage()
                  << "\n";
        for (int members : options.largeLessons) {
            auto figures = bench::runLargeLesson(members, settings, std::cout);
            if (!figures) {
                allHeld = false;
                continue;
            }
            allHeld = allHeld && figures->joinSeconds && figures->failedJoins == 0
                && figures->muteAllReached == figures->muteAllAddressed;
            held[members].push_back(*figures);
        }
    }
    std::cout << "\n#### large lessons, median over " << options.repetitions << " repetition(s) (- where it never completed); load average "
              << loadAverage() << "\n";
    std::printf("  %-58s", "members on the messaging channel only");
    for (int members : options.largeLessons)
        std::printf(" %10d", members);
    std::printf("\n");
    for (const auto& row : rows) {
        std::printf("  %-58s", row.label);
        for (int members : options.largeLessons) {
            std::vector<double> values;
            for (const auto& figures : held[members])
                if (auto value = row.value(figures))
                    values.push_back(*value);
            auto typical = median(values);
            std::printf(" %10s", typical ? formatted(*typical, row.decimals).c_str() : "-");
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return allHeld ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: bench_lesson_between_processes [--participants 2,6] [--warm-up SECONDS] [--measure SECONDS]\n"
                     "                                      [--screen x11|headless|both] [--repetitions N] [--paging on|off]\n"
                     "                                      [--program LABEL=PATH]...\n"
                     "       bench_lesson_between_processes --large-lesson 100,300,1000 [--arrival before|together|spread:SECONDS]\n"
                     "                                      [--access-rules lesson|shared] [--measure SECONDS] [--repetitions N]\n";
        return 2;
    }
    // A participant that ends early must not end this program when it is told something.
    std::signal(SIGPIPE, SIG_IGN);
    // A large lesson takes a connection per member, here and at the broker, which inherits the limit.
    if (rlimit files {}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (!options->largeLessons.empty())
        return holdLargeLessons(*options);
    std::cout << "lessons between processes on cores " << cores() << ", load average " << loadAverage() << "\n";
    std::unique_ptr<x11test::XvfbServer> display;
    if (std::ranges::find(options->screens, Screen::X11) != options->screens.end()) {
        std::string whyNot;
        display = x11test::XvfbServer::start(false, whyNot);
        if (!display) {
            std::cerr << "no X server for the drawn tiles: " << whyNot << "\n";
            return 1;
        }
    }
    // Per program and screen ("LABEL, x11") and lesson size, one value per repetition.
    using Key = std::pair<std::string, int>;
    std::map<Key, std::vector<double>> cpu, rss, anonymous, files, shared, threads, drawRate, xServer, perStream, ratio;
    std::vector<std::string> labels;
    std::vector<double> bareLarge, bareSmall;
    bool allHeld = true;
    for (int repetition = 1; repetition <= options->repetitions; ++repetition) {
        std::cout << "\n#### repetition " << repetition << " of " << options->repetitions << ", load average "
                  << loadAverage() << "\n";
        auto bare = BareReferences::measure();
        if (bare.bySize.contains("640x360"))
            bareLarge.push_back(bare.bySize["640x360"].percentOfCore);
        if (bare.bySize.contains("320x180"))
            bareSmall.push_back(bare.bySize["320x180"].percentOfCore);
        for (Screen screen : options->screens)
            for (const auto& [program, path] : options->programs) {
                std::string label = program + ", " + nameOf(screen);
                if (std::ranges::find(labels, label) == labels.end())
                    labels.push_back(label);
                std::cout << "\n#### " << label << ": " << path << "\n";
                std::map<int, LessonFigures> held;
                for (int size : options->sizes) {
                    auto figures = runLesson(size, *options, path, screen == Screen::X11 ? display.get() : nullptr);
                    if (!figures) {
                        allHeld = false;
                        continue;
                    }
                    held[size] = *figures;
                    cpu[{ label, size }].push_back(figures->cpu);
                    rss[{ label, size }].push_back(figures->rss);
                    anonymous[{ label, size }].push_back(figures->anonymous);
                    files[{ label, size }].push_back(figures->files);
                    shared[{ label, size }].push_back(figures->shared);
                    threads[{ label, size }].push_back(figures->threads);
                    if (screen == Screen::X11) {
                        drawRate[{ label, size }].push_back(figures->framesDrawnPerSecond);
                        xServer[{ label, size }].push_back(figures->xServerCpu);
                    }
                }
                int smallest = options->sizes.front();
                if (!held.contains(smallest))
                    continue;
                for (const auto& [size, figures] : held) {
                    if (size == smallest)
                        continue;
                    double cost = (figures.cpu - held[smallest].cpu) / (size - smallest);
                    perStream[{ label, size }].push_back(cost);
                    auto reference = bare.bySize.find(figures.receivedSize);
                    if (reference != bare.bySize.end() && reference->second.percentOfCore > 0)
                        ratio[{ label, size }].push_back(cost / reference->second.percentOfCore);
                    std::cout << "[" << label << "] one received stream (" << figures.receivedSize << ") costs "
                              << formatted(cost, 2) << " % of one core: (CPU with " << size << " - CPU with "
                              << smallest << ") / " << (size - smallest);
                    if (reference != bare.bySize.end())
                        std::cout << ", " << formatted(cost / reference->second.percentOfCore, 2)
                                  << " x bare GStreamer";
                    std::cout << "\n";
                }
            }
    }

    std::cout << "\n#### summary over " << options->repetitions << " repetition(s), min / median; load average "
              << loadAverage() << "\n";
    summarise("bare GStreamer decode + BGRx, 640x360 stream, % of one core", bareLarge, 2);
    summarise("bare GStreamer decode + BGRx, 320x180 stream, % of one core", bareSmall, 2);
    for (const auto& label : labels) {
        std::string tag = "[" + label + "] ";
        bool drawn = label.ends_with(nameOf(Screen::X11));
        for (int size : options->sizes) {
            std::string with = " with " + std::to_string(size);
            summarise(tag + "client CPU, % of one core," + with, cpu[{ label, size }]);
            summarise(tag + "client VmRSS, MiB," + with, rss[{ label, size }]);
            summarise(tag + "  of which heap and stacks, MiB," + with, anonymous[{ label, size }]);
            summarise(tag + "  of which program and libraries, MiB," + with, files[{ label, size }]);
            summarise(tag + "  of which shared memory, MiB," + with, shared[{ label, size }]);
            summarise(tag + "client threads," + with, threads[{ label, size }], 0);
            if (drawn) {
                summarise(tag + "frames each client drew per second," + with, drawRate[{ label, size }]);
                summarise(tag + "the X server's CPU, % of one core," + with, xServer[{ label, size }]);
            }
            if (!perStream[{ label, size }].empty()) {
                summarise(tag + "one received stream, % of one core," + with, perStream[{ label, size }], 2);
                summarise(tag + "one received stream / bare GStreamer," + with, ratio[{ label, size }], 2);
            }
        }
    }
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("lesson-bench-" + std::to_string(::getpid())), error);
    return allHeld ? 0 : 1;
}
