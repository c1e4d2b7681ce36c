#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
class LinkHandoff;
}

// The program: a second start hands its launch links to the client already
// running and ends; the first start picks the window system (the display
// when there is one, else headless), starts the client and runs it.
int applicationMain(int argc, char** argv);

// Makes this start the one client of the user or hands `links` to the one
// that runs. The exit status when this start is to end now (it handed its
// links over, or could not); nothing when it goes on as the client, which
// then receives later starts' links as open requests.
std::optional<int> claimSingleInstance(platform::LinkHandoff& handoff, const std::vector<std::string>& links);

// Takes the options that name the lesson's servers out of `arguments`:
// "--lesson-service URL" (or "--lesson-service=URL") points the client at
// that lesson service, for clients on other machines than the service; an
// address that is not http(s) is refused. "--lesson-ca FILE" (or
// "--lesson-ca=FILE") verifies the servers against that authority, as
// LESSON_CA_FILE does; a file this user cannot read is refused. A refusal
// is said on `errors`, with status 2. Called before any thread starts.
std::optional<int> takeServerOptions(std::vector<std::string>& arguments, std::ostream& errors);

// Options are never links: --help (or -h) prints the usage to `out` and ends
// with status 0; any other argument that starts with "-" is refused on
// `errors` with status 2. Nothing when the arguments hold no option.
std::optional<int> handleOptions(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
