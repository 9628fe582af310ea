// A file of the front end's state part that includes a header of the server above it.
// Built against the state part's library, the include must not be found: the parts'
// targets are what keep the front end's design from running upward.
#include "server/server.h"
