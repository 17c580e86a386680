#include "base/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace base {

void end_process(int code, bool check_leaks) {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // The exit handlers that would run the leak check are skipped below; a leak ends the process here.
  if (check_leaks) __lsan_do_leak_check();
#else
  (void)check_leaks;
#endif
  std::_Exit(code);
}

}  // namespace base
