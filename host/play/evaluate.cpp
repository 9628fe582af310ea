#include "host/play/evaluate.h"

#include "host/guard/calls.h"

namespace host {

namespace {

// The input's value, written field by field into its place.
inline void evaluate(HostedGauge& hosted, CodePlace place, const Input& input, InputValue& out)
{
    Variables& variables = hosted.services.variables;
    variables.store(*input.var);
    double result = 0.0;
    if (input.transform != nullptr) {
        result = callModuleTransform(place, input.transform, input.var);
    } else {
        result = variables.get(input.var->varId);
    }
    out.input = &input;
    out.result = result;
    out.value = input.kind == InputKind::Scaled ? result * input.scale : result;
}

}  // namespace

void evaluateChain(HostedGauge& hosted, ChainValues& into)
{
    const std::vector<Element>& chain = hosted.records.chain;
    into.layOut(chain);
    // The hosted gauge names one place for each non-empty input, in the slots' order.
    const CodePlace* place = hosted.inputPlaces().data();
    for (const ChainValues::Slot& slot : into.slots())
        evaluate(hosted, *place++, chain[slot.element].inputs[slot.input], into[slot]);
}

ChainValues evaluateChain(HostedGauge& hosted)
{
    ChainValues values;
    evaluateChain(hosted, values);
    return values;
}

}  // namespace host
