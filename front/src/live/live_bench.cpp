/*
 * Serves the bench's requests by keeping two copies of the instrument's state in step: the
 * store's, which pages and feeds share, and the host session's, which draws the pictures. A frame
 * first brings the session up to the store, then applies a flight's point or the controls' values,
 * publishes the outcome and draws it. Serial numbers tell whether the session is behind. Work on
 * the host goes through withHost, which replaces a worker that has ended and reports the failed
 * request as HostUnavailable.
 */
#include "live/live_bench.h"

#include <set>

#include "state/controls.h"
#include "state/state_reader.h"

using json = nlohmann::json;

// The first start is not wrapped by recover, so a HostEnded leaves the constructor and no bench
// comes into being.
LiveBench::LiveBench(const HostLaunch& launch, std::map<std::string, Scenario> scenarios, StateStore& store)
    : launch_(launch), scenarios_(std::move(scenarios)), store_(store)
{
    startHost();
}

// Used for the first start and for each restart. It refills everything derived from the host's
// description, then brings store and session to the same state.
void LiveBench::startHost()
{
    client_ = std::make_unique<HostClient>(launch_);
    description_ = client_->description();
    width_ = description_["width"].get<int>();
    height_ = description_["height"].get<int>();
    nameOf_.clear();
    // The numbers become text because the host's answers use them as JSON object keys: varId 7 is
    // looked up as "7".
    for (const json& variable : description_["variables"])
        nameOf_[std::to_string(variable["varId"].get<unsigned>())] = variable["name"].get<std::string>();
    const StateSnapshot held = store_.snapshot();
    if (held.variables.empty()) {  // the first start: the host's own state is the bench's
        mirrored_ = store_.publish(
            variablesByName(client_->request(requests::set())), "start");
    } else {
        // The serial recorded is that of the snapshot sent, not the store's latest. A change
        // published meanwhile has another serial, so the next mirror() still sends it.
        client_->request(requests::set(held.variables));
        mirrored_ = held.serial;
    }
    client_->frame(width_, height_, false);  // a worker that cannot draw the state fails here, not later
}

// Replaces an ended worker once. Success and failure both end in a new worker status in the store,
// with the restart counted either way.
void LiveBench::recover(const HostEnded& ended)
{
    // The flight was built on *client_, so it must go before the client does. The next flight
    // frame builds a new one on the new session.
    flight_.reset();
    flightName_.clear();
    client_.reset();
    WorkerStatus worker = store_.snapshot().worker;
    ++worker.restarts;
    try {
        startHost();
        worker.notice = std::string("The host's worker ended (") + ended.what() +
                        "); a new one has taken over with the state restored.";
    } catch (const HostEnded& again) {
        // An empty client_ is the lasting mark of failure: startHost may have left a client whose
        // worker is dead, and with none watch() does nothing and withHost refuses, so no further
        // start is tried.
        client_.reset();
        worker.failed = true;
        worker.notice = std::string("The host's worker ends at every start (") + again.what() +
                        "); the bench starts no more of them.";
    }
    store_.setWorker(worker);
}

// Runs work on a live client. When the worker ends during it, the work is not repeated: the caller
// gets HostUnavailable even if the restart succeeded, and its next request meets the new worker.
// Other exceptions, such as BadValue, pass through unchanged.
template <typename Work>
auto LiveBench::withHost(Work work)
{
    // A worker that ended while idle is replaced before the work begins, so this request need not
    // fail for it.
    watch();
    if (!client_)
        throw HostUnavailable(store_.snapshot().worker.notice);
    try {
        return work(*client_);
    } catch (const HostEnded& ended) {
        recover(ended);
        throw HostUnavailable(store_.snapshot().worker.notice);
    }
}

void LiveBench::mirror()
{
    const StateSnapshot state = store_.snapshot();
    if (state.serial == mirrored_)
        return;
    // The serial moves on only after the host has answered, so it never claims a state that was
    // not delivered.
    client_->request(requests::set(state.variables));
    mirrored_ = state.serial;
    if (state.feed)
        mirroredSample_ = state.feed->lastSample;
}

// Example: the session holds serial 7 and the bench's change is published as 8, so 8 is marked as
// held. If a feed published 8 first, the bench's change is 9, the mark stays at 7, and the next
// mirror() sends the merged state.
void LiveBench::published(std::uint64_t serial)
{
    if (serial == mirrored_ + 1)  // no other change came between: the session holds this state
        mirrored_ = serial;
}

void LiveBench::watch()
{
    if (!client_)
        return;
    if (const std::optional<HostEnded> ended = client_->endedMeanwhile())
        recover(*ended);
}

// Built from the stored description and the state store without asking the host, so it answers
// even when no worker runs. A control the store has no value for gets null.
json LiveBench::describe() const
{
    const StateSnapshot state = store_.snapshot();
    json controls = controlsJson(description_);
    for (json& control : controls)
        control["value"] = state.variables.value(control["name"].get<std::string>(), json());
    json scenarios = json::array();
    for (const auto& [name, scenario] : scenarios_)
        scenarios.push_back({{"name", name}, {"title", scenario.title.empty() ? name : scenario.title},
                             {"duration", scenario.duration()}, {"frameRate", scenario.frameRate}});
    return {{"width", width_}, {"height", height_}, {"maxPanelSide", commandline::MaxPanelSide},
            {"controls", controls}, {"mouseAreas", description_["mouseAreas"]["entries"]}, {"scenarios", scenarios}};
}

std::string LiveBench::frame(const json& request)
{
    if (!request.is_object())
        throw BadValue("the request must be one JSON object");
    // Refusing unknown keys turns a misspelt one into an error instead of a frame that silently
    // ignores it.
    for (const auto& [key, value] : request.items()) {
        if (key != "width" && key != "height" && key != "variables" && key != "click" && key != "scenario" &&
            key != "time" && key != "release")
            throw BadValue("unknown key \"" + key + "\"");
    }
    // The panel size to draw at (a page asks for its canvas's device pixels), the design size by default.
    if (request.contains("width") != request.contains("height"))
        throw BadValue("\"width\" and \"height\" come together");
    // Kept as JSON until checked, so that a value of the wrong type is refused by the message
    // below rather than by get<int>() later.
    const json width = request.value("width", json(width_)), height = request.value("height", json(height_));
    if (!wholeNumber(width, 1, commandline::MaxPanelSide) || !wholeNumber(height, 1, commandline::MaxPanelSide))
        throw BadValue("\"width\" and \"height\" must be whole numbers of pixels from 1 to " +
                       std::to_string(commandline::MaxPanelSide));
    // "time" alone counts as flying too, so that showFlight refuses it for the missing scenario
    // instead of it being ignored.
    const bool flying = request.contains("scenario") || request.contains("time");
    if (flying && (request.contains("variables") || request.contains("click")))
        throw BadValue("a frame shows either a point of a flight or the controls' state, not both");

    return withHost([&](HostClient& client) {
        json click;
        std::vector<std::string> warnings;
        // Has to come before any change: a flight starts from the state the session holds, and
        // published() compares serials with the one mirrored here.
        mirror();
        if (flying)
            showFlight(request);
        else
            click = setControls(request, warnings);
        // After setControls, which marks the values it sets as held: a control both set and
        // released in one request ends up released.
        if (request.contains("release"))
            release(request["release"]);
        HostClient::Frame& picture = client.frame(width.get<int>(), height.get<int>(), true);
        json& evaluation = picture.answer["evaluation"];
        json info = {{"width", picture.width}, {"height", picture.height},
                     {"variables", variablesByName(evaluation)}, {"serial", store_.snapshot().serial}};
        info["evaluation"] = std::move(evaluation["elements"]);
        if (!click.is_null())
            info["click"] = click;
        // The default time point stands for no feed sample mirrored yet, and the age is then left
        // out.
        if (mirroredSample_ != std::chrono::steady_clock::time_point{})  // how old the feed's sample shown is
            info["feedAgeMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                          mirroredSample_).count();
        if (!warnings.empty())
            info["warnings"] = warnings;
        // at() cannot fail here, since showFlight has already refused a missing or unknown
        // scenario name.
        const Scenario* flown = flying ? &scenarios_.at(request["scenario"].get<std::string>()) : nullptr;
        if (flown != nullptr && flown->recorded() != nullptr)  // the station a recorded track tunes
            info["navaid"] = flown->recorded()->receiver().station().describe();
        const std::string text = info.dump();
        std::string body;
        body.reserve(4 + text.size() + picture.rgba.size());
        // Lowest byte first: a JSON text of 300 bytes gives 2C 01 00 00. The reader needs this
        // length to find where the pixels begin.
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<char>(text.size() >> (8 * i) & 0xFF));
        body += text;
        body.append(reinterpret_cast<const char*>(picture.rgba.data()), picture.rgba.size());
        return body;
    });
}

// The host may leave out the cursor, help and event ids; they are then passed on as null so that
// the keys are there in each answer.
json LiveBench::point(int x, int y)
{
    return withHost([&](HostClient& client) {
        json answer = client.request(requests::point(x, y));
        return json{{"hit", answer["hit"]}, {"cursorId", answer.value("cursorId", json())},
                    {"helpId", answer.value("helpId", json())}, {"eventId", answer.value("eventId", json())}};
    });
}

void LiveBench::showFlight(const json& request)
{
    if (!request.contains("scenario") || !request["scenario"].is_string())
        throw BadValue("\"scenario\" must name one of the scenarios");
    const std::string name = request["scenario"].get<std::string>();
    const auto found = scenarios_.find(name);
    if (found == scenarios_.end())
        throw BadValue("no scenario \"" + name + "\"");
    const json time = request.value("time", json());
    // A missing time is null and so refused as no number. Both ends are allowed: in a flight of 60
    // seconds, 60 is shown and 60.1 refused.
    if (!time.is_number() || !(time.get<double>() >= 0) || time.get<double>() > found->second.duration())
        throw BadValue("\"time\" must be a number of seconds from 0 to the flight's " +
                       std::to_string(found->second.duration()));
    // The flight is kept from frame to frame and built anew only for another scenario, or after
    // the controls or a restart have dropped it.
    if (!flight_ || flightName_ != name) {
        flight_.emplace(found->second, *client_);  // it starts from the state shown now
        flightName_ = name;
    }
    flight_->showAt(time.get<double>());
    // A set request without values changes nothing and returns the host's variables, which are
    // read back here so that the store gets what the host holds after showAt.
    published(store_.publish(
        variablesByName(client_->request(requests::set())), "flight"));
}

// Sets the request's values and makes its click, its values' warnings going to
// `warnings`; nothing changes for a request that names neither (a page that only
// wants the picture, or another tab following along).
json LiveBench::setControls(const json& request, std::vector<std::string>& warnings)
{
    // Values and click are all checked before the first request to the host, so a bad click beside
    // good values leaves the state untouched.
    StateReader state;
    if (request.contains("variables")) {
        if (!request["variables"].is_object())
            throw BadValue("\"variables\" must be an object of control names and values");
        for (const auto& [name, value] : request["variables"].items()) {
            try {
                state.add(name, value);
            } catch (const StateError& error) {
                throw BadValue(error.what());
            }
        }
    }
    const json variables = state.values();
    warnings = state.warnings();
    std::optional<Click> click;
    if (request.contains("click")) {
        click = clickPoint(request["click"]);
        if (!click)
            throw BadValue("\"click\" must be [x, y] in design pixels");
    }
    // Null tells frame() that no click was made. Returning before the reset below lets a request
    // for the picture alone leave a running flight in place.
    if (variables.empty() && !click)
        return json();
    flight_.reset();  // the controls take over from any flight
    flightName_.clear();
    json answer, result;
    if (!variables.empty()) {
        answer = client_->request(requests::set(variables));
        std::set<std::string> names;
        for (const auto& [name, value] : state.values())
            names.insert(name);
        // Held before the new state is published, so that the controls already own these names
        // when it appears in the store.
        store_.hold(names);  // a running feed leaves them to the controls until they are released
    }
    // The click comes after the values and so acts on them. Its answer supplies the result; the
    // extra set request then fetches the variables as the click left them, for publishing.
    if (click) {
        answer = client_->request(requests::click(click->x, click->y));
        result = {{"hit", answer["hit"]}, {"applied", answer["applied"]}, {"courseBefore", answer["courseBefore"]},
                  {"courseAfter", answer["courseAfter"]}};
        answer = client_->request(requests::set());
    }
    published(store_.publish(variablesByName(answer), "controls"));
    return result;
}

// Gives variables that the controls hold back to a running feed: their names, in
// units or in dots.
void LiveBench::release(const json& names)
{
    if (!names.is_array())
        throw BadValue("\"release\" must be an array of control names");
    // Names are gathered first and released together, so one bad entry means that none is
    // released.
    std::set<std::string> released;
    for (const json& name : names) {
        if (!name.is_string())
            throw BadValue("\"release\" must be an array of control names");
        std::string control = name.get<std::string>();
        // The store holds a control under its plain name, so the five characters of the suffix are
        // cut: "glideslope_dots" releases "glideslope".
        if (control.ends_with("_dots"))
            control.resize(control.size() - 5);
        released.insert(control);
    }
    store_.release(released);
}

// The host's variables by number (from a set answer or an evaluation) as the
// controls name them.
json LiveBench::variablesByName(const json& document) const
{
    json named = json::object();
    for (const auto& [number, value] : document["variables"].items()) {
        const auto name = nameOf_.find(number);
        // A number that the description did not list has no control name and is left out.
        if (name != nameOf_.end())
            named[name->second] = value;
    }
    return named;
}
