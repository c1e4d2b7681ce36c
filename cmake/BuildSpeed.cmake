# What keeps the two test builds (plain and sanitized) short on a small
# machine. Every choice here keeps the same code and the same tests; it only
# changes how much work the compiler and the linker do.

# Optimised builds carry line tables only (-g1): enough for backtraces and
# the sanitizers' reports, at a fraction of full debug information's cost
# in compile time, link time and disk.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

# The sanitizers find their faults at -O1 as well as at -O2, and -O1 halves
# the cost of compiling instrumented code. A Debug build keeps its -O0 -g.
if((SANITIZE OR SANITIZE_THREADS) AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-O1)
endif()

# lld links the large, statically linked test programs in a fraction of the
# time of the default linker; the default linker serves when lld is missing.
option(USE_LLD "Link with lld when the compiler can use it" ON)
if(USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" HAVE_LLD)
  if(HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
