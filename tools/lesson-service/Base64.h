#pragma once

#include <cstddef>
#include <string>

namespace lessonservice {

// Standard base64 with padding, as the broker's password file and the media
// server's tokens write it.
std::string base64(const unsigned char* bytes, std::size_t length);

} // namespace lessonservice
