// One evaluation of the chain as a JSON document: the variables, and for each element
// its inputs (variable, transform, result, value after scale), the strip rows a drum's
// window shows and the bitmap a flag selects. `gaugehost evaluate --json` prints it and
// the session answers with it. A NaN is null, as JSON has no NaN.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "host/draw/strip_window.h"
#include "host/play/evaluate.h"

namespace host::cli {

using json = nlohmann::ordered_json;

class EvaluationDocument {
public:
    // Reads the strip and window heights of each drum once, so that a document of
    // every frame decodes no bitmap.
    explicit EvaluationDocument(const GaugeSession& session);

    json operator()(const ChainValues& values) const;

private:
    const GaugeSession& session_;
    std::map<int, StripWindow> drums_;  // by element position; the heights, at y = 0
};

// The shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace host::cli
