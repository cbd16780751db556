# Debian arm64: the cross compiler aarch64-linux-gnu-g++, the tests under qemu-aarch64-static.
set(QS_TARGET_TRIPLET aarch64-linux-gnu)
set(QS_TARGET_PROCESSOR aarch64)
set(QS_TARGET_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# The Debian package built here is for that machine.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
