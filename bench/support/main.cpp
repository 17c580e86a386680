// The main of every benchmark program: the kernel's allocator settings, then Google Benchmark, then what the
// program asked to do at its end.
#include <benchmark/benchmark.h>

#include "at_end.hpp"
#include "base/process.hpp"
#include "cadkernel/par.hpp"

int main(int argc, char** argv) {
  cadkernel::par::tune_allocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& task : bench_support::at_end()) task();
  base::end_process(0);
}
