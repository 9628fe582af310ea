// JSON from outside (a request's body, a scenario file), read with limits: nesting
// at most MaxJsonDepth deep, refused as the parser reaches it, so that a deeply nested
// value never reaches code that walks values recursively; a key given twice in one
// object, and a number beyond a double's range, refused rather than settled silently.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

inline constexpr int MaxJsonDepth = 64;

// What is wrong with the text, in one line (e.g. "not JSON (at byte 12)").
struct JsonInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

nlohmann::json parseJsonInput(const std::string& text);
