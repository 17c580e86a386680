// The main of every test program: the kernel's allocator settings first, where the program links the kernel
// (its headers are on the include path exactly then), then GoogleTest. The process ends without destroying
// static objects, which workers a test left running may still be using.
#include <gtest/gtest.h>

#include "base/process.hpp"

#if __has_include("cadkernel/par.hpp")
#include "cadkernel/par.hpp"
#define OMBRIC_TEST_MAIN_TUNES_ALLOCATOR 1
#endif

int main(int argc, char** argv) {
#if defined(OMBRIC_TEST_MAIN_TUNES_ALLOCATOR)
  cadkernel::par::tune_allocator();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  base::end_process(RUN_ALL_TESTS());
}
