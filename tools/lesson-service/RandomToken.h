#pragma once

#include <string>

namespace lessonservice {

// 192 random bits as hex text: the tokens, keys and secrets the service makes.
// Throws std::system_error when the generator cannot give them.
std::string randomToken();

} // namespace lessonservice
