// The program entry.
#include "cadkernel/par.hpp"
#include "desktop.hpp"

int main() {
  cadkernel::par::tune_allocator();
  return tarnel_fe::main::run();
}
