#include "host/play/evaluate.h"

#include <cstring>

#include "host/play/containment.h"

namespace host {

double ElementValues::value(const char* name, double fallback) const
{
    for (const InputValue& input : inputs) {
        if (std::strcmp(input.input->name, name) == 0)
            return input.value;
    }
    return fallback;
}

InputValue evaluateInput(GaugeSession& session, const Element& element, const Input& input)
{
    session.services.variables.store(*input.var);
    double result = 0.0;
    if (input.transform != nullptr) {
        result = callModuleTransform(session.transformPlace(element, input), input.transform, input.var);
    } else {
        result = session.services.variables.get(input.var->varId);
    }
    const double value = input.kind == InputKind::Scaled ? result * input.scale : result;
    return {&input, result, value};
}

std::vector<ElementValues> evaluateChain(GaugeSession& session)
{
    std::vector<ElementValues> values;
    values.reserve(session.records.chain.size());
    for (const Element& element : session.records.chain) {
        ElementValues entry{&element, {}};
        for (const Input& input : element.inputs) {
            if (!input.empty())
                entry.inputs.push_back(evaluateInput(session, element, input));
        }
        values.push_back(std::move(entry));
    }
    return values;
}

}  // namespace host
