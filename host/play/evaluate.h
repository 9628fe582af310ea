// One evaluation of a gauge's element chain, as the host does it before drawing:
// for each input, store the variable in the input's ModuleVar, call the input's
// transform (or take the variable's value), and apply the input's scale.
#pragma once

#include "host/play/hosted_gauge.h"
#include "host/play/values.h"

namespace host {

// Evaluates every non-empty input of the chain with the hosted gauge's variables, in
// chain order, into `into` (laid out at the first evaluation, then reused).
void evaluateChain(HostedGauge& hosted, ChainValues& into);
ChainValues evaluateChain(HostedGauge& hosted);

}  // namespace host
