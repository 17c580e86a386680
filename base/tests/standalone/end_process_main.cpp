// A program ended by base::end_process: what it wrote is flushed, and an object of static storage is never
// torn down (a detached worker could still be using it).
#include <cstdio>

#include "base/process.hpp"

namespace {

struct TornDownTell {
  ~TornDownTell() {
    std::fputs("torn down\n", stdout);
    std::fflush(stdout);
  }
};

TornDownTell tell;

}  // namespace

int main() {
  std::fputs("flushed", stdout);  // no line end: only a flush gets it out
  base::end_process(0);
}
