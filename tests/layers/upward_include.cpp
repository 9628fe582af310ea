// A file of the load layer that includes a header of the layer above it. Built
// against the load layer's library, the include must not be found: the layers'
// targets are what keep the host's design from running upward.
#include "host/play/hosted_gauge.h"
