// One evaluation of the chain as people read it: the variables the host holds, and
// for each element its inputs (variable, transform, result, value after scale),
// the strip rows a drum's window shows and the bitmap a flag selects. Like the
// listing, it is a typed record of what was evaluated, and its JSON document
// (`gaugehost evaluate --json`, the session's answers) and its text are two
// printings of it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/draw/placement.h"  // iconBitmap, IconHidden
#include "host/draw/strip_window.h"
#include "host/play/hosted_gauge.h"
#include "host/play/values.h"

namespace host {

struct EvaluatedInput {
    const Input* input = nullptr;
    double variable = 0.0;                   // the variable's value as the host held it
    std::optional<std::uint32_t> transform;  // its offset in the image; none without a transform
    double result = 0.0, value = 0.0;        // as in InputValue
};

// Whether a drum's window frames rows beyond its strip (those are not drawn):
// Partly for some of its rows, Wholly for all (the value lies far outside the range).
enum class BeyondStrip { No, Partly, Wholly };

struct EvaluatedElement {
    const Element* element = nullptr;
    const KindEntry* kind = nullptr;
    std::vector<EvaluatedInput> inputs;  // the non-empty ones, in the element's order
    // What the companion picture makes of the values:
    std::optional<StripWindow> window;  // a drum's window
    BeyondStrip beyond = BeyondStrip::No;
    std::optional<unsigned> shows;      // the bitmap a two-state image shows (IconHidden: none)

    // The input in `slot`, if it is not empty.
    const EvaluatedInput* inputIn(InputSlot slot) const;
};

struct ChainEvaluation {
    std::map<std::uint32_t, double> variables;  // every variable the host holds, by number
    std::vector<EvaluatedElement> elements;
};

// Reads evaluations of one hosted gauge's chain.
class EvaluationReader {
public:
    // Decodes each drum's strip and window once, so that reading the evaluation of
    // every frame decodes no bitmap.
    explicit EvaluationReader(const HostedGauge& hosted);

    ChainEvaluation operator()(const ChainValues& values) const;

private:
    const HostedGauge& hosted_;
    BitmapSet drums_;  // the drums' strips and windows
};

// As JSON, a NaN as null (JSON has no NaN): {"variables": {"45": 55, ...}, "elements": [...]}.
nlohmann::ordered_json evaluationJson(const ChainEvaluation& evaluation);
std::string evaluationText(const ChainEvaluation& evaluation);

// Variables by number: {"45": 55, ...}.
nlohmann::ordered_json variablesJson(const std::map<std::uint32_t, double>& variables);

// The shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace host
