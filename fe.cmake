# The front end `tarnel_fe` at the repository's root: include/tarnel_fe/, src/, tests/. Its design model and
# mesh toolkit are kernel-free; its file layer goes through the kernel's file-system backend and core's
# sentences and clock.
ombric_library(tarnel_fe DEPS ombric_core cadkernel ombric_base fmt::fmt)
# The kernel's test support lends its temporary folder and command runner to the Python oracles.
ombric_tests(tarnel_fe_tests LIBS tarnel_fe LABEL fe)
if(TARGET tarnel_fe_tests)
  target_include_directories(tarnel_fe_tests PRIVATE "${PROJECT_SOURCE_DIR}/ZODEDA/tests")
endif()
