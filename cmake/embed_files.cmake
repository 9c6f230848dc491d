# Writes a C++ source that holds files as byte arrays, for programs that
# carry data but have no module resources to keep it in.
#
#   cmake -DOUTPUT=out.cpp -DHEADER=dir/decl.h -DSYMBOLS=a|b -DFILES=x.bin|y.bin
#         -P embed_files.cmake
#
# For each file it defines `const uint8_t SYMBOL[]` and
# `const size_t SYMBOLSize`, declared (extern) in HEADER.
foreach(var OUTPUT HEADER SYMBOLS FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_files: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" symbols "${SYMBOLS}")
string(REPLACE "|" ";" files "${FILES}")
list(LENGTH symbols symbol_count)
list(LENGTH files file_count)
if(NOT symbol_count EQUAL file_count)
  message(FATAL_ERROR "embed_files: ${symbol_count} symbols for ${file_count} files")
endif()

set(text "// Generated at build time from the files named below; edit those instead.\n")
string(APPEND text "#include \"${HEADER}\"\n")
math(EXPR last "${file_count} - 1")
foreach(i RANGE ${last})
  list(GET symbols ${i} symbol)
  list(GET files ${i} file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_files: ${file} is empty")
  endif()
  # 16 bytes to a line, each as 0xNN.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "\n" "\n    " bytes "${bytes}")
  get_filename_component(file_name "${file}" NAME)
  string(APPEND text "\n// ${file_name}\n")
  string(APPEND text "extern const uint8_t ${symbol}[] = {\n    ${bytes}\n};\n")
  string(APPEND text "extern const size_t ${symbol}Size = sizeof ${symbol};\n")
endforeach()

file(WRITE "${OUTPUT}" "${text}")
