# Cross-compiles for 64-bit ARM Linux (AArch64: a Raspberry Pi 3, 4 or 5 with
# a 64-bit system, and other arm64 boards) with Debian's g++-aarch64-linux-gnu,
# against the :arm64 libraries of Debian's multiarch (scripts/packages/arm64.txt).
# The programs run here under qemu-aarch64 (qemu-user), which is also the
# emulator that CMake and CTest run the built tests with.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The target's binutils (binutils-aarch64-linux-gnu), not the host's: strip
# above all, which the package runs.
foreach(tool AR RANLIB NM OBJCOPY OBJDUMP STRIP)
  string(TOLOWER ${tool} name)
  set(CMAKE_${tool} /usr/bin/aarch64-linux-gnu-${name})
endforeach()

# Libraries, headers and packages from the target's folders only, programs
# from the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The target's loader and libraries are those of the multiarch packages
# (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu), so qemu needs no
# folder of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
