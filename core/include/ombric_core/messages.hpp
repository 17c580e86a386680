// Plain-English reasons for failed file reads and writes, shared by every message that reports one.
#pragma once

#include <string>

#include "cadkernel/vfs.hpp"

namespace ombric_core::messages {

// A short clause saying why the file access failed: lower-case first word, no full stop, never empty.
// Known failures get a fixed sentence; others get the error's own text without a leading path or the
// " (os error N)" tail.
std::string io_why(const cadkernel::vfs::IoError& error);

}  // namespace ombric_core::messages
