// The session protocol: requests and answers are one JSON object a line; a frame's
// pixels follow its answer line as the number of bytes the answer states.
// docs/session-protocol.md describes every request.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "host/inspect/evaluation.h"
#include "host/draw/compositor.h"
#include "host/play/clicks.h"
#include "host/play/hosted_gauge.h"

namespace host::cli {

// The keys of the protocol's requests, each written here once. Every request has
// "op", and may have "id", which its answer returns.
namespace request_key {
inline constexpr const char Op[] = "op";
inline constexpr const char Id[] = "id";
inline constexpr const char Variables[] = "variables";  // set: {"heading": 90, "45": 55, ...}
inline constexpr const char X[] = "x";                  // point, click: a design pixel
inline constexpr const char Y[] = "y";
inline constexpr const char Width[] = "width";  // frame: the panel size, both or neither
inline constexpr const char Height[] = "height";
inline constexpr const char Evaluation[] = "evaluation";  // frame: true for the evaluation too
}  // namespace request_key

class SessionProtocol {
public:
    // The gauge must be installed and initialised.
    explicit SessionProtocol(HostedGauge& hosted);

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

    // The answer's fields besides "ok", "op" and "id".
    json describe(const json& request, Answer& answer);
    json set(const json& request, Answer& answer);
    json point(const json& request, Answer& answer);
    json click(const json& request, Answer& answer);
    json evaluate(const json& request, Answer& answer);
    json frame(const json& request, Answer& answer);
    json quit(const json& request, Answer& answer);

    // Each request: its op, the keys it takes besides "op" and "id", and what answers it.
    struct Request {
        const char* op;
        std::vector<const char*> keys;
        json (SessionProtocol::*answer)(const json& request, Answer& answer);
    };
    static const std::vector<Request> requests;

    Compositor& compositor();
    Clicker& clicker();
    const EvaluationReader& reader();

    HostedGauge& hosted_;
    std::optional<Compositor> compositor_;  // made at the first request that needs it
    std::optional<Clicker> clicker_;
    std::optional<EvaluationReader> reader_;
    ChainValues values_;                    // kept, so an evaluation allocates nothing
};

}  // namespace host::cli
