#pragma once
// Whether the tests run under user-mode emulation (a build for another machine, its
// programs run by qemu-user): there some of what the system does is the emulator's own,
// and a few tests of the system's behaviour cannot hold.

namespace qs::test {

#if defined(QS_UNDER_EMULATION)
inline constexpr bool UNDER_EMULATION = true;
#else
inline constexpr bool UNDER_EMULATION = false;
#endif

}  // namespace qs::test
