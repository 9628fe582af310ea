// One evaluation of a gauge's element chain, as the host does it before drawing:
// for each input, store the variable in the input's ModuleVar, call the input's
// transform (or take the variable's value), and apply the input's scale.
#pragma once

#include <vector>

#include "host/play/session.h"

namespace host {

struct InputValue {
    const Input* input;
    double result;  // the transform's result, or the variable's value without a transform
    double value;   // result times scale for scaled inputs; the result otherwise
};

struct ElementValues {
    const Element* element;
    std::vector<InputValue> inputs;  // one per non-empty input, in the element's order
    // The value of the named input, or `fallback` where that input is empty.
    double value(const char* name, double fallback = 0.0) const;
};

// Evaluates every element of the chain with the session's variables, in chain order.
std::vector<ElementValues> evaluateChain(GaugeSession& session);

// Evaluates one input (stores its variable, calls its transform under containment).
InputValue evaluateInput(GaugeSession& session, const Element& element, const Input& input);

}  // namespace host
