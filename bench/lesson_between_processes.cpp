// Lessons held between processes, as users have them: a private message
// broker and media server and the lesson service, then N participant
// programs of one small-class lesson (the teacher, the assistant and
// students), each a process of its own with its camera's test pattern
// stamped with the capture time. Once every camera comes through, and after
// a warm-up, every participant measures for a while the glass-to-glass delay
// of the next one's camera (capture to the decoded picture on its main
// thread, one clock for the machine), while this program reads each one's
// processor time and memory from /proc, every video paged on (each client
// receives and decodes all the others, as paged-off tiles used to be too).
// Then every participant pages off every video but the one it watches, as
// a page of one tile does, and the load is read again: paged-off videos are
// no longer received or decoded.
//
//   bench_lesson_between_processes [--participants 2,8] [--warm-up SECONDS] [--measure SECONDS]
//
// Prints one table per lesson size. Pin it with taskset: its children (the
// servers and the participants) inherit the cores.

#include "tests/net/ParticipantProcess.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/SampleSummary.h"
#include "tests/support/net/JanusServer.h"
#include "tests/support/net/MosquittoBroker.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/MediaRooms.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ParticipantProcess;
using testsupport::SampleSummary;

constexpr double kReadyTimeout = 90;
// Probes of one second each until every camera reaches its watcher.
constexpr int kSettleAttempts = 60;

struct Options {
    std::vector<int> sizes { 2, 8 };
    double warmUp { 5 };
    double measure { 10 };
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        try {
            if (name == "--participants") {
                options.sizes.clear();
                std::istringstream list(value);
                for (std::string size; std::getline(list, size, ',');)
                    options.sizes.push_back(std::stoi(size));
            } else if (name == "--warm-up") {
                options.warmUp = std::stod(value);
            } else if (name == "--measure") {
                options.measure = std::stod(value);
            } else {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.warmUp < 0 || options.measure <= 0)
        return std::nullopt;
    for (int size : options.sizes)
        if (size < 2 || size > 8)
            return std::nullopt;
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

// Processor time (user and system) of a process in seconds, from /proc.
std::optional<double> processorSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    // The command name may hold spaces; the fields after it are plain.
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Fields 3 to 13, then utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i)
        fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return std::nullopt;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A "Vm..." line of /proc/PID/status, in MiB.
std::optional<double> memoryMiB(pid_t pid, const std::string& key)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with(key + ":"))
            continue;
        std::istringstream value(line.substr(key.size() + 1));
        double kib = 0;
        if (value >> kib)
            return kib / 1024;
    }
    return std::nullopt;
}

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
};

DelayReading readDelay(const std::string& receiver, const std::string& sender, const std::string& answer)
{
    DelayReading reading { receiver, sender, answer, {}, {}, {}, {} };
    std::istringstream words(answer);
    std::string ok;
    double count = 0, minimum = 0, median = 0, p95 = 0;
    if (words >> ok >> count >> minimum >> median >> p95 && ok == "ok") {
        reading.count = count;
        reading.minimum = minimum;
        reading.median = median;
        reading.p95 = p95;
    }
    return reading;
}

// One lesson of `size` participants; false when it could not be held.
bool runLesson(int size, const Options& options, const std::filesystem::path& program)
{
    auto lesson = testsupport::RoomLessons::load();
    if (lesson.codes.empty())
        return false;
    auto codes = smallClassOf(size, lesson);
    lessonservice::LessonService service(lesson);
    testsupport::MosquittoBroker broker(service.messagingTokens().all());
    if (!broker.start()) {
        std::cerr << "the broker did not start: " << broker.error() << "\n";
        return false;
    }
    testsupport::JanusServer sfu(testsupport::JanusServer::Access::LessonService);
    if (!sfu.isRunning()) {
        std::cerr << "the media server did not start:\n" << sfu.log() << "\n";
        return false;
    }
    service.setServerAddresses("mqtt://127.0.0.1:" + std::to_string(broker.port()), sfu.url());
    service.setMediaRooms(std::make_shared<lessonservice::MediaRooms>(
        lessonservice::MediaRooms::Settings { sfu.adminUrl(), sfu.adminSecret(), sfu.roomAdminKey() }));
    if (!service.start(0)) {
        std::cerr << "the lesson service did not start\n";
        return false;
    }

    auto folder = std::filesystem::temp_directory_path() / ("lesson-bench-" + std::to_string(::getpid()));
    std::vector<Participant> participants;
    for (const auto& code : codes) {
        auto logs = folder / std::to_string(size) / code;
        std::filesystem::create_directories(logs);
        participants.push_back({ code, {},
            std::make_unique<ParticipantProcess>(program,
                std::vector<std::string> { "--lesson-service", service.baseUrl(), "--code", code, "--stamp-capture-time" },
                logs) });
    }
    // They log in and open the room side by side.
    for (auto& participant : participants) {
        auto ready = participant.process->readLine(kReadyTimeout);
        if (!ready || !ready->starts_with("ready ")) {
            std::cerr << "participant " << participant.code << " did not get ready: " << ready.value_or("(nothing)")
                      << "\n"
                      << participant.process->logTail() << "\n";
            return false;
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

    // Each participant watches the next one's camera while the load is read.
    std::vector<std::optional<double>> cpuBefore;
    for (auto& participant : participants)
        cpuBefore.push_back(processorSeconds(participant.process->pid()));
    auto started = std::chrono::steady_clock::now();
    auto answers = everyone(watchNext(options.measure), options.measure + 30);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<DelayReading> readings;
    std::vector<double> medians, p95s, minimums, cpu, rss, hwm;
    for (std::size_t i = 0; i < participants.size(); ++i) {
        auto& participant = participants[i];
        auto reading = readDelay(participant.uid, participants[(i + 1) % participants.size()].uid, answers[i]);
        if (reading.median) {
            minimums.push_back(*reading.minimum);
            medians.push_back(*reading.median);
            p95s.push_back(*reading.p95);
        }
        readings.push_back(reading);
        pid_t pid = participant.process->pid();
        if (auto after = processorSeconds(pid); after && cpuBefore[i])
            cpu.push_back((*after - *cpuBefore[i]) / wall * 100);
        if (auto resident = memoryMiB(pid, "VmRSS"))
            rss.push_back(*resident);
        if (auto peak = memoryMiB(pid, "VmHWM"))
            hwm.push_back(*peak);
    }

    // Every participant keeps only the next one's video and pages off the rest.
    everyone([&](std::size_t i) { return "videos " + participants[(i + 1) % participants.size()].uid; }, 30);
    everyone([&](std::size_t) { return warmUp; }, options.warmUp + 30);
    std::vector<std::optional<double>> pagedBefore;
    for (auto& participant : participants)
        pagedBefore.push_back(processorSeconds(participant.process->pid()));
    auto pagedStarted = std::chrono::steady_clock::now();
    everyone(watchNext(options.measure), options.measure + 30);
    double pagedWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - pagedStarted).count();
    std::vector<double> pagedCpu;
    for (std::size_t i = 0; i < participants.size(); ++i)
        if (auto after = processorSeconds(participants[i].process->pid()); after && pagedBefore[i])
            pagedCpu.push_back((*after - *pagedBefore[i]) / pagedWall * 100);

    std::cout << "\n== " << size << " participants ("
              << (settled >= 0 ? "every camera seen " + formatted(settled, 1) + " s after all were in"
                               : "some cameras never came through in " + std::to_string(kSettleAttempts) + " s")
              << ", warm-up " << formatted(options.warmUp, 0) << " s, measured " << formatted(wall, 1)
              << " s; load average " << loadAverage() << ")\n";
    std::cout << "glass-to-glass delay of the camera, ms (receiver <- sender: frames, min, median, p95)\n";
    for (const auto& reading : readings) {
        std::cout << "  " << reading.receiver << " <- " << reading.sender << ": ";
        if (reading.median)
            std::cout << formatted(*reading.count, 0) << " frames, " << formatted(*reading.minimum, 0) << ", "
                      << formatted(*reading.median, 1) << ", " << formatted(*reading.p95, 0) << "\n";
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
    std::cout << "  CPU, % of one core, every video received:   " << spread(SampleSummary::of(cpu)) << "\n";
    std::cout << "  CPU, % of one core, all but one paged off:  " << spread(SampleSummary::of(pagedCpu)) << "\n";
    std::cout << "  VmRSS, MiB:         " << spread(SampleSummary::of(rss)) << "\n";
    std::cout << "  VmHWM, MiB:         " << spread(SampleSummary::of(hwm)) << "\n";

    participants.clear();
    std::error_code error;
    std::filesystem::remove_all(folder / std::to_string(size), error);
    return typical.has_value();
}

} // namespace

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: bench_lesson_between_processes [--participants 2,8] [--warm-up SECONDS] [--measure SECONDS]\n";
        return 2;
    }
    // A participant that ends early must not end this program when it is told something.
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << "lessons between processes on cores " << cores() << ", load average " << loadAverage() << "\n";
    bool allHeld = true;
    for (int size : options->sizes)
        allHeld = runLesson(size, *options, LESSON_PARTICIPANT_PROGRAM) && allHeld;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("lesson-bench-" + std::to_string(::getpid())), error);
    return allHeld ? 0 : 1;
}
