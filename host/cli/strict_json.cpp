/*
 * Parses text with the library's parser while a callback watches each event for what the parser
 * itself would let pass. The callback counts open objects and arrays and keeps a stack of the keys
 * seen in each open object. Its own errors pass through the catch clauses below, which translate
 * only the library's.
 */
#include "host/cli/strict_json.h"

#include <algorithm>
#include <vector>

namespace host::cli {

nlohmann::ordered_json parseStrictJson(const std::string& text, const std::string& what)
{
    using json = nlohmann::ordered_json;
    if (text.find('\0') != std::string::npos)
        throw StrictJsonError(what + " contains a NUL byte");
    std::vector<std::vector<std::string>> keys;  // of each object being read, innermost last
    int depth = 0;                                 // objects and arrays open
    const json::parser_callback_t strictly = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
            // Counts the level being opened: the 64th is accepted, the 65th throws before anything
            // inside it is read.
            if (++depth > MaxJsonDepth)
                throw StrictJsonError(what + " is nested more than " + std::to_string(MaxJsonDepth) + " deep");
        } else if (event == json::parse_event_t::object_end || event == json::parse_event_t::array_end) {
            --depth;
        }
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            keys.pop_back();
        } else if (event == json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            // Only the innermost object's keys are compared, so {"a": {"a": 1}} is accepted and
            // {"a": 1, "a": 2} is not.
            if (std::find(keys.back().begin(), keys.back().end(), key) != keys.back().end())
                throw StrictJsonError("the key \"" + key + "\" appears twice in one object");
            keys.back().push_back(key);
        }
        // True keeps the value; false would make the parser drop it from the result.
        return true;
    };
    try {
        return json::parse(text, strictly);
    } catch (const json::out_of_range&) {
        throw StrictJsonError("a number in " + what + " lies beyond the range of a double");
    } catch (const json::parse_error&) {
        throw StrictJsonError(what + " is not one JSON object");
    }
}

}  // namespace host::cli
