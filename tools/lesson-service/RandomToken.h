#pragma once

#include <string>

namespace lessonservice {

// 192 random bits as hex text: the tokens, keys and secrets the service makes.
std::string randomToken();

} // namespace lessonservice
