/*
 * Turns one line of JSON into instrument values, or throws a FeedLineError that says why it
 * cannot. A line with "lat", "lon" or "navaid" is taken as a position and goes through a
 * navigation receiver; the others go key by key through a StateReader. The receiver is kept from
 * line to line, so lines must be read one at a time.
 */
#include "feeds/feed_line.h"

#include <algorithm>
#include <cmath>

#include "flights/track_flight.h"
#include "state/state_reader.h"

using json = nlohmann::json;

namespace {

// A position line must have all six of these and may add only "t".
constexpr const char* PositionKeys[] = {"lat", "lon", "alt_ft", "navaid", "heading", "course"};

double number(const json& line, const char* key)
{
    const json& value = line.at(key);
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw FeedLineError(std::string("\"") + key + "\" must be a finite number");
    return value.get<double>();
}

// 0 or 1, true or false.
bool signal(const json& value, const std::string& key)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number() && (value.get<double>() == 0 || value.get<double>() == 1))
        return value.get<double>() == 1;
    throw FeedLineError("\"" + key + "\" must be 0 or 1");
}

}  // namespace

std::map<std::string, double> FeedLineReader::read(std::string_view text)
{
    // The false makes a syntax error come back as a discarded value instead of an exception.
    const json line = json::parse(text, nullptr, false);
    if (line.is_discarded())
        throw FeedLineError("not JSON");
    if (!line.is_object())
        throw FeedLineError("not a JSON object");
    if (line.contains("t"))
        number(line, "t");  // the sender's clock: checked, not used
    if (line.contains("lat") || line.contains("lon") || line.contains("navaid"))
        return fromPosition(line);

    StateReader state;
    std::optional<bool> dme;
    for (const auto& [key, value] : line.items()) {
        if (key == "t")
            continue;
        if (key == "dme") {
            dme = signal(value, key);
            continue;
        }
        try {
            state.add(key, value);
        } catch (const StateError& error) {
            throw FeedLineError(error.what());
        }
    }
    std::map<std::string, double> values = state.values();
    // Applied after the loop, so it wins over a "distance" in the same line wherever that key
    // stands. An absent "dme" is an empty optional, which does not equal false.
    if (dme == false)
        values["distance"] = -1;  // no DME received: the miles flag
    if (values.empty())
        throw FeedLineError("no variable of the instrument in it");
    return values;
}

std::map<std::string, double> FeedLineReader::fromPosition(const json& line)
{
    for (const auto& [key, value] : line.items()) {
        if (key != "t" && std::find(std::begin(PositionKeys), std::end(PositionKeys), key) == std::end(PositionKeys))
            throw FeedLineError("\"" + key + "\" does not go with a position (lat, lon, alt_ft, navaid, heading, course)");
    }
    for (const char* key : PositionKeys) {
        if (!line.contains(key))
            throw FeedLineError(std::string("a position needs \"") + key + "\"");
    }
    if (!line["navaid"].is_string())
        throw FeedLineError("\"navaid\" must name a navaid, e.g. \"KSFO 28L\"");
    const nav::Position position{number(line, "lat"), number(line, "lon"), number(line, "alt_ft")};
    if (std::abs(position.latitude) > 90 || std::abs(position.longitude) > 180)
        throw FeedLineError("latitude -90 to 90, longitude -180 to 180");
    const nav::Receiver& receiver = tune(line["navaid"].get<std::string>(), position);
    return instrumentValues(receiver.indicate({position, number(line, "heading"), number(line, "course")}));
}

// Looks the navaid up only when the name changes or no receiver is held, so the position matters
// only at that moment. The reference returned holds until the next tuning.
const nav::Receiver& FeedLineReader::tune(const std::string& name, const nav::Position& near)
{
    if (!receiver_ || name != tuned_) {
        try {
            receiver_.emplace(navaids_.database().resolve(name, near));
        } catch (const std::runtime_error& error) {
            // Without a receiver the next line looks its name up again, even when it is the name
            // in tuned_.
            receiver_.reset();
            throw FeedLineError(error.what());
        }
        tuned_ = name;
    }
    return *receiver_;
}
