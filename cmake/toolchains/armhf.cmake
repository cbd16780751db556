# Debian armhf: the cross compiler arm-linux-gnueabihf-g++, the tests under qemu-arm-static.
set(QS_TARGET_TRIPLET arm-linux-gnueabihf)
set(QS_TARGET_PROCESSOR arm)
set(QS_TARGET_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# The Debian package built here is for that machine.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
