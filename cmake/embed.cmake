# Writes a C++ source holding a file's bytes: cmake -DINPUT=<file> -DOUTPUT=<.cpp> -DNAMESPACE=<ns>
# -DFUNCTION=<name> -P embed.cmake. The source defines `std::span<const std::uint8_t> <ns>::<name>()`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line, each written 0xNN.
string(REPEAT "[0-9a-f]" 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// The bytes of ${name}, written by cmake/embed.cmake at build time.
#include <cstddef>
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {

namespace {

alignas(8) const std::uint8_t BYTES[${size}] = {
${bytes}};

}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return BYTES; }

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
