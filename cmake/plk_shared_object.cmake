# Libraries that the GStreamer plug-in links into its shared object
# (libgstplk.so) are built as position-independent code when the plug-in is
# built (PLK_BUILD_GSTREAMER_PLUGIN, set by the top-level CMakeLists.txt).
# Nothing in them is meant to be replaced by another definition at load
# time: telling the compiler so (-fno-semantic-interposition) keeps the
# inlining across functions that plain -fPIC forbids, so plk and the other
# programs that link the same libraries stay as fast as without -fPIC.
# Each folder calls this for its own libraries that the plug-in links.
function(plk_library_for_shared_object)
  if(NOT PLK_BUILD_GSTREAMER_PLUGIN)
    return()
  endif()
  foreach(library ${ARGN})
    set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${library} PRIVATE -fno-semantic-interposition)
  endforeach()
endfunction()
