// One evaluation of a gauge's element chain, as the host does it before drawing:
// for each input, store the variable in the input's ModuleVar, call the input's
// transform (or take the variable's value), and apply the input's scale.
#pragma once

#include "host/play/session.h"
#include "host/play/values.h"

namespace host {

// Evaluates every non-empty input of the chain with the session's variables, in
// chain order, into `into` (laid out at the first evaluation, then reused).
void evaluateChain(GaugeSession& session, ChainValues& into);
ChainValues evaluateChain(GaugeSession& session);

}  // namespace host
