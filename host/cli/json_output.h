// Every JSON document that gaugehost prints starts with its format and version, so a
// script can tell the documents apart and notice a change of layout. Across all of
// them, offsets in a module's image are numbers (from the image base), kinds are
// names ("SpriteElement", "ActiveBox") and bitmaps are resource ids (numbers).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace host::cli {

using json = nlohmann::ordered_json;

inline constexpr int JsonFormatVersion = 1;

// {"format": "gaugehost-NAME", "version": 1}, then the keys of `body` in order.
json jsonDocument(const std::string& name, const json& body = json::object());
// The same for a command that runs module code, with "findings" last: what the
// module left changed that the host put back, as its warnings say.
json moduleDocument(const std::string& name, const json& body);

// The document as printed: indented, one LF at the end; texts from a module that are
// not UTF-8 are replaced, not fatal.
std::string jsonText(const json& document);

}  // namespace host::cli
