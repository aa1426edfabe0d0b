# The static library rules of the Zig toolchain (zig-macos.cmake): zig's ar
# and ranlib, which take their tool's name after the program's.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "\"${TORV_ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "\"${TORV_ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "\"${TORV_ZIG}\" ranlib <TARGET>")
endforeach()
# Zig 0.11's linker makes no bundles (-bundle): a module is a dynamic
# library, which dlopen, and so Node, load alike.
foreach(lang C CXX)
  set(CMAKE_SHARED_MODULE_CREATE_${lang}_FLAGS "-shared")
endforeach()
