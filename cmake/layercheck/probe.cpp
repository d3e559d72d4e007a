// One include, chosen by the build: it compiles only where the layer may see that header.
#include PROBE_HEADER
