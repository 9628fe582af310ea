// JSON as people give it to gaugehost (a session's request line, a --state file),
// read strictly: the parser would take a NUL as the end of the text and let a
// repeated key's last value win; both are refused, as is a number that no double can
// hold (1e400, a 400-digit integer), which the parser only reports; and nesting
// deeper than MaxJsonDepth, refused as the parser reaches it, since writing such a
// value back (an answer's "id") recurses once a level and would exhaust the stack.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace host::cli {

inline constexpr int MaxJsonDepth = 64;

struct StrictJsonError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// `text` as one JSON value; `what` names it in errors ("the request").
nlohmann::ordered_json parseStrictJson(const std::string& text, const std::string& what);

}  // namespace host::cli
