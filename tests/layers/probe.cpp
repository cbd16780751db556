// Compiled, never linked: includes the one header named by QS_PROBE_HEADER, to show which
// headers a layer's include roots reach.
#include QS_PROBE_HEADER
