#pragma once

#include <string>
#include <string_view>

namespace lessonservice {

// What a bound per source counts a caller's address as: an IPv4 address
// (also one written as IPv6, "::ffff:a.b.c.d") by itself, an IPv6 address by
// its /64, since one subscriber is commonly given a whole /64 and could
// otherwise take a fresh address for every try.
std::string sourceGroupOf(std::string_view address);

} // namespace lessonservice
