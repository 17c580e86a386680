// Ending a program whose detached workers may still be running.
#pragma once

namespace base {

// Flushes the standard streams, runs the leak check of an address-sanitized build, and ends the process with
// `code` without destroying objects of static storage: a detached worker still busy with a job would go on
// using them as they are torn down. For the end of a program's `main`.
[[noreturn]] void end_process(int code);

}  // namespace base
