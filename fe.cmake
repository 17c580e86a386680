# The front end `tarnel_fe` at the repository's root: include/tarnel_fe/, src/, tests/. Kernel-free so far:
# the standard library, base and fmt.
ombric_library(tarnel_fe DEPS ombric_base fmt::fmt)
# The kernel's test support lends its temporary folder and command runner to the Python oracles.
ombric_tests(tarnel_fe_tests LIBS tarnel_fe LABEL fe)
if(TARGET tarnel_fe_tests)
  target_include_directories(tarnel_fe_tests PRIVATE "${PROJECT_SOURCE_DIR}/ZODEDA/tests")
endif()
