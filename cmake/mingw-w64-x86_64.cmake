# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
# The result is a standalone console executable: the C and C++ runtimes and
# winpthread are linked in statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(EPOCHSIEVE_MINGW_PREFIX x86_64-w64-mingw32)
# Debian installs the POSIX-thread and the Win32-thread variant side by side;
# take the POSIX one where it is there, so the whole standard thread library is
# available, and the plain name elsewhere.
find_program(CMAKE_CXX_COMPILER NAMES ${EPOCHSIEVE_MINGW_PREFIX}-g++-posix
                                      ${EPOCHSIEVE_MINGW_PREFIX}-g++ REQUIRED)
# GoogleTest, when built from sources, also compiles C.
find_program(CMAKE_C_COMPILER NAMES ${EPOCHSIEVE_MINGW_PREFIX}-gcc-posix
                                    ${EPOCHSIEVE_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${EPOCHSIEVE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${EPOCHSIEVE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
