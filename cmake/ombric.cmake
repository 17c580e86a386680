# Helpers shared by every library: one static library from src/, one test program from tests/.

# ombric_library(<target> [DEPS <targets>...] [BATCH <n>])
# With OMBRIC_UNITY the sources compile in batches of BATCH (default: the build's 12).
function(ombric_library target)
  cmake_parse_arguments(ARG "" "BATCH" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_BATCH)
      set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  ombric_header_check(${target})
endfunction()

# Every public header compiles on its own (twice in a row, for its include guard): one source per header that
# includes nothing else, built with every build, never in batches.
function(ombric_header_check target)
  if(NOT OMBRIC_HEADER_CHECK)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/include"
       "${CMAKE_CURRENT_SOURCE_DIR}/include/*.hpp")
  if(NOT headers)
    return()
  endif()
  set(sources)
  foreach(header ${headers})
    set(source "${CMAKE_CURRENT_BINARY_DIR}/header_check/${header}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n#include \"${header}\"\n")
    list(APPEND sources "${source}")
  endforeach()
  add_library(${target}_headers OBJECT ${sources})
  target_link_libraries(${target}_headers PRIVATE ${target})
  set_target_properties(${target}_headers PROPERTIES UNITY_BUILD OFF)
  # A check only parses, and most of its memory stays live to the end: the compiler's collector would free
  # little and cost a third of the time, so it waits until a gigabyte (the largest check peaks near 1.2 GB).
  target_compile_options(${target}_headers PRIVATE --param=ggc-min-expand=1000 --param=ggc-min-heapsize=1048576)
endfunction()

# ombric_tests(<target> LIBS <targets>... LABEL <label> [ONE_WORKER <gtest filter>] [SHARDS <n>]
#              [THREADED <gtest filter>] [BATCH <n>] [OPTIMIZE])
# Under the sanitizers test code compiles at -O0, or at the libraries' -O1 with OPTIMIZE.
# With OMBRIC_UNITY the test files compile in batches of BATCH (default: the build's 12).
# Tests matching ONE_WORKER are listed a second time, as "one_worker.<name>" with the label one-worker,
# to run with CADKERNEL_THREADS=1. With OMBRIC_TEST_SHARDS the program runs as <n> processes (gtest shards)
# instead of one process per test, and the one-worker rerun as ONE_WORKER_SHARDS processes.
# Under ThreadSanitizer (OMBRIC_SANITIZE=thread) only the tests matching THREADED are listed, as
# "tsan.<name>" with the label tsan, at the default worker count.
function(ombric_tests target)
  cmake_parse_arguments(ARG "OPTIMIZE" "LABEL;ONE_WORKER;SHARDS;ONE_WORKER_SHARDS;THREADED;BATCH" "LIBS" ${ARGN})
  if(NOT OMBRIC_TESTS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  # Programs of their own, each with its own main, and the window tests, which drive the program's shell.
  list(FILTER sources EXCLUDE REGEX "/tests/(standalone|window)/")
  if(NOT sources)
    return()
  endif()
  # One main for every test program: it tunes the kernel's allocator where the program links the kernel.
  add_executable(${target} ${sources} "${PROJECT_SOURCE_DIR}/cmake/test_main.cpp")
  if(ARG_BATCH)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
  endif()
  # Test support is included as "support/…" from any test folder.
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE OMBRIC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(OMBRIC_SANITIZE_ANY)
    # The libraries keep -O1 for speed; test code compiles at -O0, about twice as fast.
    if(ARG_OPTIMIZE)
      # Tests whose own reference checks are heavy keep the libraries' -O1: they run several times faster.
      target_compile_options(${target} PRIVATE -Wno-mismatched-new-delete)
    else()
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endif()
  if(OMBRIC_SANITIZE STREQUAL "thread")
    if(ARG_THREADED)
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_FILTER "${ARG_THREADED}" TEST_PREFIX "tsan." PROPERTIES LABELS tsan TIMEOUT 1800)
    endif()
    return()
  endif()
  if(OMBRIC_TEST_SHARDS)
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    if(NOT ARG_ONE_WORKER_SHARDS)
      set(ARG_ONE_WORKER_SHARDS 1)
    endif()
    ombric_test_shards(${target} ${ARG_LABEL} ${ARG_LABEL} ${ARG_SHARDS} "" "")
    if(ARG_ONE_WORKER)
      ombric_test_shards(${target} one_worker.${ARG_LABEL} one-worker ${ARG_ONE_WORKER_SHARDS}
        "--gtest_filter=${ARG_ONE_WORKER}" "CADKERNEL_THREADS=1")
    endif()
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600)
  if(ARG_ONE_WORKER)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_ONE_WORKER}" TEST_PREFIX "one_worker."
      PROPERTIES LABELS one-worker ENVIRONMENT CADKERNEL_THREADS=1 TIMEOUT 600)
  endif()
endfunction()

# One ctest entry per gtest shard: "<name>.<i>of<count>", each a whole run of its share of the program's tests.
# No COST: ctest takes a recorded time only for a test without one, and the CI script seeds the times.
function(ombric_test_shards target name label count arg env)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    set(shard_env "GTEST_TOTAL_SHARDS=${count}" "GTEST_SHARD_INDEX=${i}")
    if(env)
      list(APPEND shard_env "${env}")
    endif()
    add_test(NAME ${name}.${i}of${count} COMMAND ${target} ${arg})
    set_tests_properties(${name}.${i}of${count} PROPERTIES
      LABELS ${label} TIMEOUT 1800 PROCESSORS ${OMBRIC_SHARD_SLOTS} ENVIRONMENT "${shard_env}")
  endforeach()
endfunction()
