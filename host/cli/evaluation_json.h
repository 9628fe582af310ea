// One evaluation of the chain as a JSON document: the variables, and for each element
// its inputs (variable, transform, result, value after scale), the strip rows a drum's
// window shows and the bitmap a flag selects. `gaugehost evaluate --json` prints it and
// the session answers with it. A NaN is null, as JSON has no NaN.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/play/evaluate.h"

namespace host::cli {

using json = nlohmann::ordered_json;

json evaluationJson(const GaugeSession& session, const std::vector<ElementValues>& values);

// The shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace host::cli
