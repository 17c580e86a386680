// Loading the kernel leaves the process alone: with every kernel object linked in, nothing allocates before
// main and the C library's allocator keeps its own settings until the program calls tune_allocator. No test
// framework here, so nothing but the kernel and the C++ runtime runs before main.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "cadkernel/par.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

int main() {
  std::puts("skipped: the sanitizer's allocator stands in for the C library's");
  return 77;
}

#else

extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
}

namespace {

// Counting runs from before the program's own static initialisation until main.
bool load_test_counting = false;
std::size_t load_test_calls = 0;

__attribute__((constructor(101))) void load_test_start_counting() { load_test_counting = true; }

// Whether a fresh block of this size is mapped alone rather than cut from a heap.
bool load_test_mapped(std::size_t bytes) {
  const std::size_t before = ::mallinfo2().hblks;
  void* volatile block = std::malloc(bytes);
  const bool mapped = ::mallinfo2().hblks > before;
  std::free(block);
  return mapped;
}

}  // namespace

extern "C" {
void* malloc(std::size_t bytes) {
  if (load_test_counting) ++load_test_calls;
  return __libc_malloc(bytes);
}
void* calloc(std::size_t count, std::size_t bytes) {
  if (load_test_counting) ++load_test_calls;
  return __libc_calloc(count, bytes);
}
void* realloc(void* block, std::size_t bytes) {
  if (load_test_counting) ++load_test_calls;
  return __libc_realloc(block, bytes);
}
}

int main() {
  load_test_counting = false;
  int failures = 0;
  if (load_test_calls != 0) {
    std::printf("FAILED: %zu allocations before main\n", load_test_calls);
    ++failures;
  }
  // The C library's default maps blocks from 128 KiB up by themselves (after freeing one, from its size up).
  if (!load_test_mapped(1 << 20)) {
    std::puts("FAILED: the allocator was tuned before main");
    ++failures;
  }
  if (!cadkernel::par::tune_allocator()) {
    std::puts("FAILED: the allocator refused the settings");
    ++failures;
  }
  if (load_test_mapped(8 << 20)) {
    std::puts("FAILED: tune_allocator left blocks of 8 MB mapped alone");
    ++failures;
  }
  if (failures == 0) std::puts("passed");
  return failures == 0 ? 0 : 1;
}

#endif
