// The session protocol: requests and answers are one JSON object a line; a frame's
// pixels follow its answer line as the number of bytes the answer states. The
// README's "gaugehost session" section describes every request.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "host/inspect/evaluation.h"
#include "host/draw/compositor.h"
#include "host/play/clicks.h"
#include "host/play/session.h"

namespace host::cli {

class SessionProtocol {
public:
    // The gauge must be installed and initialised.
    explicit SessionProtocol(GaugeSession& session);

    struct Answer {
        nlohmann::ordered_json line;
        const Canvas* frame = nullptr;  // RGBA pixels that follow the line, if any
        bool quit = false;
    };

    // The answer to one request line. A request that cannot be carried out gets an
    // answer with "ok": false and the reason; a fault in module code ends the process.
    Answer answer(const std::string& request);

private:
    using json = nlohmann::ordered_json;

    json describe();
    json set(const json& request);
    json click(const json& request, bool apply);
    json evaluate();
    json frame(const json& request, const Canvas*& pixels);

    Compositor& compositor();
    Clicker& clicker();
    const EvaluationReader& reader();

    GaugeSession& session_;
    std::optional<Compositor> compositor_;  // made at the first request that needs it
    std::optional<Clicker> clicker_;
    std::optional<EvaluationReader> reader_;
    ChainValues values_;                    // kept, so an evaluation allocates nothing
};

}  // namespace host::cli
