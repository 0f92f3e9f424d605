# Toolchain for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, for std::thread and
# std::mutex in the C++ runtime). Used for the libraries scripts/windows-deps builds and for the program.
#
# The libraries live in separate prefixes of the dependency cache; scripts/windows-deps writes their list
# to deps.cmake there, which this file reads when it exists (MMB_WINDOWS_DEPS names another one).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MMB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MMB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MMB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MMB_MINGW_TRIPLE}-windres)

if(NOT MMB_WINDOWS_DEPS)
  if(DEFINED ENV{MMB_WINDOWS_DEPS})
    set(MMB_WINDOWS_DEPS "$ENV{MMB_WINDOWS_DEPS}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(MMB_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/migracao-multibanco/windows/deps.cmake")
  else()
    set(MMB_WINDOWS_DEPS "$ENV{HOME}/.cache/migracao-multibanco/windows/deps.cmake")
  endif()
endif()
# try_compile projects read this file again: hand them the same choice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MMB_WINDOWS_DEPS)

# deps.cmake sets MMB_WINDOWS_PREFIXES, one prefix per library.
set(MMB_WINDOWS_PREFIXES "")
if(EXISTS "${MMB_WINDOWS_DEPS}")
  include("${MMB_WINDOWS_DEPS}")
endif()

# Libraries, headers and CMake packages only from the MinGW sysroot and the cache; programs (moc, rcc,
# uic, pkg-config) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MMB_MINGW_TRIPLE} ${MMB_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cache's .pc files and never the host's.
set(mmb_pc_dirs "")
foreach(prefix IN LISTS MMB_WINDOWS_PREFIXES)
  list(APPEND mmb_pc_dirs "${prefix}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" mmb_pc_dirs "${mmb_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${mmb_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
unset(mmb_pc_dirs)
