// The GUI toolkit's build settings for every source that includes it: a failed toolkit assertion raises the
// internal-error exception, so the panel and action guards catch it instead of the process ending.
#pragma once

#include "base/panic.hpp"

#define IM_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::base::panic("GUI assertion failed: " #expr))
