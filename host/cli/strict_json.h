// JSON as people give it to gaugehost (a session's request line, a --state file),
// read strictly: the parser would take a NUL as the end of the text and let a
// repeated key's last value win; both are refused, as is a number that no double can
// hold (1e400, a 400-digit integer), which the parser only reports.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace host::cli {

struct StrictJsonError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// `text` as one JSON value; `what` names it in errors ("the request").
nlohmann::ordered_json parseStrictJson(const std::string& text, const std::string& what);

}  // namespace host::cli
