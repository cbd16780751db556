# Debian s390x: the cross compiler s390x-linux-gnu-g++, the tests under qemu-s390x-static.
set(QS_TARGET_TRIPLET s390x-linux-gnu)
set(QS_TARGET_PROCESSOR s390x)
set(QS_TARGET_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# The Debian package built here is for that machine.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
