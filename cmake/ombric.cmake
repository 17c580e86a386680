# Helpers shared by every library: one static library from src/, one test program from tests/.

# ombric_library(<target> [DEPS <targets>...])
function(ombric_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ombric_tests(<target> LIBS <targets>... LABEL <label> [ONE_WORKER <gtest filter>])
# Tests matching ONE_WORKER are listed a second time, as "one_worker.<name>" with the label one-worker,
# to run with CADKERNEL_THREADS=1.
function(ombric_tests target)
  cmake_parse_arguments(ARG "" "LABEL;ONE_WORKER" "LIBS" ${ARGN})
  if(NOT OMBRIC_TESTS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  # Test support is included as "support/…" from any test folder.
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE OMBRIC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600)
  if(ARG_ONE_WORKER)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ARG_ONE_WORKER}" TEST_PREFIX "one_worker."
      PROPERTIES LABELS one-worker ENVIRONMENT CADKERNEL_THREADS=1 TIMEOUT 600)
  endif()
endfunction()
