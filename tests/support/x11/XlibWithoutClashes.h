#pragma once

// Xlib for the X11 test programs, whose files share translation units: Xlib's
// macros with everyday names (None, True, Above ...) would rename the layer's
// own names in every header and file read after it. Each file includes this
// last, after the layer's headers, and names those values through `xlib::`.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The values are taken before the macros go, since a macro would rename the
// constant that stands for it too.
namespace xlib::values {
inline constexpr XID none = None;
inline constexpr int no = False;
inline constexpr int yes = True;
inline constexpr int success = Success;
} // namespace xlib::values

#undef None
#undef False
#undef True
#undef Success
#undef Above
#undef Below
#undef Always
#undef Bool
#undef Status

namespace xlib {
inline constexpr XID None = values::none;
inline constexpr int False = values::no;
inline constexpr int True = values::yes;
inline constexpr int Success = values::success;
} // namespace xlib
