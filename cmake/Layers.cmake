# Helpers that turn a folder into a static library and a folder of tests into
# one test program, so that adding a source file never needs a CMake edit.

# add_layer_library(<target> <dir> [DEPS <targets>...] [PRIVATE_DEPS <targets>...]
#                   [EXCLUDE <regex>...])
# Every .cpp below <dir> (recursively) goes into a static library. DEPS are
# what its headers expose; PRIVATE_DEPS (system libraries only its sources
# use) are linked but give dependents neither include paths nor definitions.
# A folder without sources yet becomes an interface library so dependents
# still link.
function(add_layer_library target dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${PROJECT_WARNINGS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# add_layer_tests(<name> <dir> [SHARDS <n>] LIBS <targets>...)
# Every .cpp below tests/<dir> becomes part of one GoogleTest program.
# With SHARDS, the program is <n> test entries, <name>/1 to <name>/<n>, each
# running every n-th case (the framework's own sharding), so that ctest runs
# one long program's cases side by side; a case added later falls to one of
# them with nothing to list. layer_test_entries() names the entries.
# The sanitizer build's leak checker learns what the libraries below keep for
# the process's life (cmake/LeakSuppressions.cpp); every program takes it.
function(add_leak_suppressions target)
  if(SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/LeakSuppressions.cpp)
  endif()
endfunction()

function(add_layer_tests name dir)
  cmake_parse_arguments(ARG "" "SHARDS" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gmock GTest::gtest)
  target_compile_options(${name} PRIVATE ${PROJECT_WARNINGS})
  # A test program's own code is set-up and assertions: it gains nothing
  # from optimisation or line tables (an assertion names its own file and
  # line), and they cost a quarter of its compile time, half of it under the
  # sanitizers. The code under test keeps both.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${name} PRIVATE -O0 -g0)
  endif()
  # Its files share their fixtures and the test framework's templates, which
  # each translation unit instantiates and compiles anew: one batch for the
  # whole program does so once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
  add_leak_suppressions(${name})
  set(environment "PROJECT_RESOURCES_DIR=${CMAKE_SOURCE_DIR}/resources")
  if(NOT ARG_SHARDS)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
    set_target_properties(${name} PROPERTIES LAYER_TEST_ENTRIES ${name})
    return()
  endif()
  set(entries "")
  foreach(shard RANGE 1 ${ARG_SHARDS})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${name}/${shard} COMMAND ${name} --gtest_brief=1)
    # The timeout only ends a hang; it is no measure of speed. A shard of
    # the lesson's network cases takes 3 minutes alone under the sanitizers
    # on two cores with two busy loops, and passed 5 with another case
    # beside it on a loaded machine: 600 s, as for a whole program.
    set_tests_properties(${name}/${shard} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}"
      TIMEOUT 600)
    list(APPEND entries ${name}/${shard})
  endforeach()
  set_target_properties(${name} PROPERTIES LAYER_TEST_ENTRIES "${entries}")
endfunction()

# test_program_runs(<program> <targets>...)
# The test program runs or loads what <targets> build, so they are built
# before it is linked. With Ninja that is a dependency of its link on their
# files alone: add_dependencies would hold its compile back until they are
# built, and the longest test programs' compiles waited so for the client
# and the participant program (whose links wait for every library), and then
# ended the sanitizer build on one core.
function(test_program_runs program)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    foreach(target IN LISTS ARGN)
      set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${target}>)
    endforeach()
  else()
    add_dependencies(${program} ${ARGN})
  endif()
endfunction()

# layer_test_entries(<name> <variable>)
# Sets <variable> to the test entries that run the program <name> made by
# add_layer_tests (none when it has no sources yet), for properties that all
# of them take.
function(layer_test_entries name variable)
  set(entries "")
  if(TARGET ${name})
    get_target_property(entries ${name} LAYER_TEST_ENTRIES)
  endif()
  set(${variable} "${entries}" PARENT_SCOPE)
endfunction()
