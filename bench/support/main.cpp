// The main of every benchmark program: the kernel's allocator settings, then Google Benchmark.
#include <benchmark/benchmark.h>

#include "base/process.hpp"
#include "cadkernel/par.hpp"

int main(int argc, char** argv) {
  cadkernel::par::tune_allocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  base::end_process(0);
}
