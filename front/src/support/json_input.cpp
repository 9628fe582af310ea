/*
 * Parses JSON more strictly than the library does by itself, through a callback that follows the
 * parser's events and keeps a stack of what is open. Too much depth, a repeated key, bad syntax
 * and an overlarge number all come out as a JsonInputError.
 */
#include "support/json_input.h"

#include <optional>
#include <set>
#include <vector>

using json = nlohmann::json;

json parseJsonInput(const std::string& text)
{
    // One entry per open object (the keys it has had) or array (none).
    std::vector<std::optional<std::set<std::string>>> open;
    auto check = [&open](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            // Tested before the push, so exactly MaxJsonDepth levels may be open at once.
            if (open.size() >= static_cast<std::size_t>(MaxJsonDepth))
                throw JsonInputError("nested more than " + std::to_string(MaxJsonDepth) + " deep");
            open.emplace_back(event == json::parse_event_t::object_start ? std::optional<std::set<std::string>>(std::in_place)
                                                                          : std::nullopt);
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            open.pop_back();
            break;
        case json::parse_event_t::key:
            // A key comes only inside an object, so the top entry has a set. {"a":{"a":1}} passes,
            // as the inner object has a set of its own; {"a":1,"a":2} is refused, where the
            // library would keep the last value.
            if (!open.back()->insert(parsed.get<std::string>()).second)
                throw JsonInputError("the key \"" + parsed.get<std::string>() + "\" appears twice in one object");
            break;
        case json::parse_event_t::value:
            break;
        }
        return true;
    };
    try {
        return json::parse(text, check);
    } catch (const json::parse_error& error) {
        throw JsonInputError("not JSON (at byte " + std::to_string(error.byte) + ")");
    } catch (const json::out_of_range&) {
        throw JsonInputError("a number beyond the range of a double");
    }
}
