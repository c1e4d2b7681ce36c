#pragma once

#include <string>
#include <string_view>

namespace lessonservice {

// 192 random bits as hex text: the tokens, keys and secrets the service makes.
// Throws std::system_error when the generator cannot give them.
std::string randomToken();

// `bytes` as lower-case hex text, two letters a byte.
std::string hexOf(std::string_view bytes);

} // namespace lessonservice
