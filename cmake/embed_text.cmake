# Writes one file into a C++ source as a byte array behind a
# std::string_view constant of namespace orrimel (the bytes as they stand,
# followed by a NUL that the view leaves out).
#
#   cmake -DIN=<file> -DOUT=<source.cpp> -DNAME=<constant> -P embed_text.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR bytes "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," arr "${hex}")
get_filename_component(from "${IN}" NAME)
set(body "// Generated from ${from}.\n#include <string_view>\nnamespace orrimel {\n")
string(APPEND body "static const unsigned char embedded_bytes[] = {${arr}0x00};\n")
string(APPEND body "extern const std::string_view ${NAME};\n")
string(APPEND body "const std::string_view ${NAME}(reinterpret_cast<const char*>(embedded_bytes), ${bytes});\n")
string(APPEND body "}  // namespace orrimel\n")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
