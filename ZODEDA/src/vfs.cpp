// The per-thread backend override.
#include "cadkernel/vfs.hpp"

namespace cadkernel::vfs {
namespace {
thread_local BackendHandle SCOPED;
}

BackendHandle scoped() { return SCOPED; }

Restore::Restore(BackendHandle installed) : previous_(std::exchange(SCOPED, std::move(installed))) {}

Restore::~Restore() { SCOPED = std::move(previous_); }

}  // namespace cadkernel::vfs
