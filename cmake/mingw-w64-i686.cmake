# 32-bit Windows (the tool's target) with Debian's g++-mingw-w64-i686.
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
