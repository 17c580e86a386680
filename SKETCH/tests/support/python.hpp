// Python oracles for tests: a script run by the system's python3 (with the Debian packages the install
// script adds) on an input file, and numbers written so that Python reads back the same doubles.
#pragma once

#include <string>

namespace sketch_testing {

// The script's standard output for the input file's text; empty when python3 cannot be run.
std::string run_python(const std::string& script, const std::string& input);

// Shortest "%.17g" form, read back exactly by Python's float().
std::string number(double v);

}  // namespace sketch_testing
