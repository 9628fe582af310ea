#include "host/play/evaluate.h"

#include "host/play/containment.h"

namespace host {

namespace {

// The input's value, written field by field into its place.
inline void evaluate(GaugeSession& session, const Element& element, const Input& input, InputValue& out)
{
    Variables& variables = session.services.variables;
    variables.store(*input.var);
    double result = 0.0;
    if (input.transform != nullptr) {
        result = callModuleTransform(session.transformPlace(element, input), input.transform, input.var);
    } else {
        result = variables.get(input.var->varId);
    }
    out.input = &input;
    out.result = result;
    out.value = input.kind == InputKind::Scaled ? result * input.scale : result;
}

}  // namespace

void evaluateChain(GaugeSession& session, ChainValues& into)
{
    const std::vector<Element>& chain = session.records.chain;
    into.layOut(chain);
    for (const ChainValues::Slot& slot : into.slots()) {
        const Element& element = chain[slot.element];
        evaluate(session, element, element.inputs[slot.input], into[slot]);
    }
}

ChainValues evaluateChain(GaugeSession& session)
{
    ChainValues values;
    evaluateChain(session, values);
    return values;
}

}  // namespace host
