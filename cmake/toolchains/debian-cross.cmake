# A build for another Debian machine with Debian's cross compiler for it
# (g++-<triplet>), its tests run under user-mode emulation (qemu-user-static).
# Included by the toolchain file of each machine, which sets QS_TARGET_TRIPLET,
# QS_TARGET_PROCESSOR and QS_TARGET_EMULATOR first.
#
# The target's libraries come from Debian's multiarch packages (libtinfo6:<arch>,
# libgtest-dev:<arch>, ...; tools/install-deps --target <arch> installs them): their
# headers are the same on every machine, so the host's are used.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QS_TARGET_PROCESSOR})
set(CMAKE_CXX_COMPILER ${QS_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QS_TARGET_TRIPLET})

# The target's programs run through the emulator wherever CMake and CTest start one (test
# discovery, the tests); a program such a test starts in turn reaches it through binfmt.
find_program(QS_EMULATOR_PATH ${QS_TARGET_EMULATOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QS_EMULATOR_PATH})

# The runtime package of terminfo has no development link (libtinfo.so): the library is
# linked by its versioned name.
set(TERMINFO_LIBRARY /usr/lib/${QS_TARGET_TRIPLET}/libtinfo.so.6
    CACHE FILEPATH "The target's terminfo library")
