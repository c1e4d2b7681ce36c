/*
 * Builds a client's environment from this process's own, with each variable naming the user's
 * home, settings, cache, data, runtime folder, display or sound server replaced by one under
 * `folder`.
 */
#include "tests/support/process/OwnUserEnvironment.h"

#include "tests/support/process/ChildProcess.h"

namespace testsupport {

std::vector<std::string> ownUserEnvironment(const std::filesystem::path& folder)
{
    // These are removed first, so each variable set below appears once and no inherited XDG_ or
    // LESSON_ value is left behind.
    auto environment = environmentWithout({ "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_", "LESSON_", "PULSE_", "HOME=" });
    // Only the home folder is made here; the other folders are named but not created.
    std::filesystem::create_directories(folder / "home");
    environment.push_back("HOME=" + (folder / "home").string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (folder / "cache").string());
    environment.push_back("XDG_DATA_HOME=" + (folder / "data").string());
    environment.push_back("XDG_RUNTIME_DIR=" + folder.string());
    environment.push_back("LESSON_CLIENT_SNAPSHOTS=" + (folder / "snapshots").string());
    // No sound server answers there: the desktop's own is left alone.
    environment.push_back("PULSE_SERVER=unix:" + (folder / "no-sound-server").string());
    return environment;
}

} // namespace testsupport
