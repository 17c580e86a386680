// The program entry.
#include "base/process.hpp"
#include "cadkernel/par.hpp"
#include "desktop.hpp"

int main() {
  cadkernel::par::tune_allocator();
  // Rebuild and other detached workers may still be busy: the process ends without tearing down statics, and
  // without the leak check, which cannot stop threads that are busy.
  base::end_process(tarnel_fe::main::run(), false);
}
