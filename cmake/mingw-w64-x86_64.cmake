# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers, the
# posix thread model (std::thread and std::mutex need it). Libraries and
# headers come from the mingw root and the prefixes named in
# CMAKE_FIND_ROOT_PATH on the command line (the cross-built Qt and
# GoogleTest), never from the build machine; programs (moc, uic, ...) from
# the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BAM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BAM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BAM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BAM_MINGW_TRIPLET}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${BAM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
