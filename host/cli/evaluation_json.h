// One evaluation of the chain as a JSON document: the variables, and for each element
// its inputs (variable, transform, result, value after scale), the strip rows a drum's
// window shows and the bitmap a flag selects. `gaugehost evaluate --json` prints it and
// the session answers with it. A NaN is null, as JSON has no NaN.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/draw/strip_window.h"
#include "host/play/evaluate.h"

namespace host::cli {

using json = nlohmann::ordered_json;

class EvaluationDocument {
public:
    // Decodes each drum's strip and window once, so that a document of every frame
    // decodes no bitmap.
    explicit EvaluationDocument(const GaugeSession& session);

    json operator()(const ChainValues& values) const;

private:
    const GaugeSession& session_;
    BitmapSet drums_;  // the drums' strips and windows
};

// Every variable the host holds, by number: {"45": 55, ...}.
json variablesJson(const Variables& variables);

// The shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace host::cli
