// Ending a program whose detached workers may still be running.
#pragma once

namespace base {

// Flushes the standard streams, runs the leak check of an address-sanitized build when `check_leaks`, and ends
// the process with `code` without destroying objects of static storage: a detached worker still busy with a job
// would go on using them as they are torn down. For the end of a program's `main`. The leak checker stops every
// thread to scan them and gives up (exiting 1) when it cannot, which a program with many busy workers meets.
[[noreturn]] void end_process(int code, bool check_leaks = true);

}  // namespace base
