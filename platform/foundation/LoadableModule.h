#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A shared object of the program's own that is loaded only when a feature
// needs it (so its libraries cost nothing at start), from the folder of the
// running program (links to the program are followed, so a link in another
// folder finds the modules beside the program itself). Each module is
// loaded once and stays for the life of the process. Usable from any thread.
class LoadableModule {
public:
    struct Lookup {
        // Null when the module is missing, does not load or lacks the symbol.
        void* address { nullptr };
        // Why not, in words for the log and the user; empty when found.
        std::string error;
    };
    // The address of `symbol` in the module file `fileName` (for example
    // "liblesson-sound-server.so"). A failure is written to the log too.
    static Lookup find(const std::string& fileName, const char* symbol);

    // The folder modules are loaded from.
    static std::filesystem::path folder();
    // Tests load modules from `folder` instead; nothing restores the default.
    static void setFolderForTesting(std::optional<std::filesystem::path> folder);
};

} // namespace platform
