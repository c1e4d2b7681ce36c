#pragma once

#include <string>

namespace platform {

// A shared object of the program's own that is loaded only when a feature
// needs it (so its libraries cost nothing at start), from the folder of the
// running program. Each module is loaded once and stays for the life of the
// process. Usable from any thread.
class LoadableModule {
public:
    // The address of `symbol` in the module file `fileName` (for example
    // "liblesson-sound-server.so"); null, with a log line saying why, when
    // the module is missing, does not load or lacks the symbol.
    static void* symbol(const std::string& fileName, const char* symbol);
};

} // namespace platform
