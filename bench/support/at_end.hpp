// Work a benchmark program does when it ends: the main ends the process without running static destructors.
#pragma once

#include <functional>
#include <vector>

namespace bench_support {

inline std::vector<std::function<void()>>& at_end() {
  static std::vector<std::function<void()>> tasks;
  return tasks;
}

}  // namespace bench_support
