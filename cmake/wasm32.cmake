# Toolchain for the browser module: Debian's clang 14 for wasm32 with
# wasi-libc and libc++ from Debian's packages, linked by wasm-ld; no
# Emscripten. Configures the top-level project in its PLK_WASM form, which
# builds only the libraries the module links and the module itself (web/).
#
#   cmake -S . -B build/wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# GNU ar writes no symbol index wasm-ld can read.
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")

# The checks CMake makes of a new compiler link no program: a module has no
# entry point of its own.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Nothing in the engine throws or asks for a type at run time; both would
# only add code. -O2 for every build type, as for the native release.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
# -DPLK_WASM_SIMD=ON: the module with 128-bit SIMD (web/build.sh builds both).
if(PLK_WASM_SIMD)
  set(CMAKE_C_FLAGS_INIT "-msimd128")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -msimd128")
endif()
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type")
endif()

set(PLK_WASM ON CACHE BOOL "Build the browser module (web/) instead of the native programs" FORCE)
