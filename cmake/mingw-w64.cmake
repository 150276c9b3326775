# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, which std::thread
# needs). Used both for building Qt itself and for the program; scripts/windows passes the
# cross-built Qt's folder as TORVIDANE_QT_MINGW. Test executables run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORVIDANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVIDANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVIDANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVIDANE_MINGW_TRIPLE}-windres)

# Try-compiles see the same variable, so the Qt folder reaches them too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TORVIDANE_QT_MINGW)
set(CMAKE_FIND_ROOT_PATH /usr/${TORVIDANE_MINGW_TRIPLE})
if(TORVIDANE_QT_MINGW)
    list(APPEND CMAKE_FIND_ROOT_PATH ${TORVIDANE_QT_MINGW})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TORVIDANE_WINE NAMES wine wine64)
if(TORVIDANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TORVIDANE_WINE})
endif()
