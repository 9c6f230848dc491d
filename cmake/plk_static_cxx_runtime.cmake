# The C++ runtime (libstdc++ and libgcc) linked into a program or module
# rather than loaded with it: the loader then maps and relocates two
# libraries fewer, which is most of a short render's start-up for plk and
# about 0.8 ms of the start of every song in a player that loads the
# GStreamer plug-in (whose --exclude-libs keeps the runtime's symbols inside
# it, so other plug-ins' C++ runtimes never meet it). GCC builds only, and
# not with the sanitizers or the fuzzers, whose runtimes expect the shared
# one.
function(plk_link_cxx_runtime_statically target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT PLK_SANITIZE AND NOT PLK_TSAN AND NOT PLK_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
