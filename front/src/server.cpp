/*
 * Runs an HTTP server in front of one HostSession. A request first passes the header checks, then
 * reaches its route; the routes that need the bench call it inside guarded(), so that exceptions
 * become status codes. Bench turns requests into session operations, one at a time under its
 * mutex, and packs the answers. What the instrument shows is shared state: either a Flight drives
 * it or the controls do, and a request builds on what earlier ones left. Ctrl-C, the quit endpoint
 * and a host that ends lead to server.stop(), after which serveBench() returns or throws.
 */
#include "server.h"

#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "controls.h"
#include "flight.h"
#include "page.h"
#include "scenario.h"

using json = nlohmann::json;

namespace {

constexpr const char* Loopback = "127.0.0.1";
// frame() spells this limit out in its error text, so the two change together.
constexpr int MaxScale = 2;

// A request the bench will not carry out; answered with 400 and the text.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Names each scenario after its file, without the extension. A missing navaid file costs only the
// scenario that needs it; another fault, such as a ScenarioError, passes through and ends the
// start of the bench.
std::map<std::string, Scenario> loadScenarios(const std::string& folder)
{
    NavaidFile navaids;  // the installed one, for scenarios of recorded tracks
    namespace fs = std::filesystem;
    std::map<std::string, Scenario> scenarios;
    if (!fs::is_directory(folder))
        throw std::runtime_error(folder + ": no such folder of scenarios");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json")
            continue;
        try {
            scenarios.emplace(entry.path().stem().string(), Scenario::load(entry.path().string(), &navaids));
        } catch (const NoNavaidFile& missing) {
            std::fprintf(stderr, "hsibench: warning: %s; the page leaves it out\n", missing.what());
        }
    }
    return scenarios;
}

// A decimal whole number of a query parameter, with nothing else in it.
int queryNumber(const httplib::Request& request, const char* name)
{
    const std::string text = request.get_param_value(name);
    char* end = nullptr;
    // strtol leaves end at the first character it didn't use, so "12px" fails the test for the
    // terminator. Empty text skips the call and leaves end null, so it has to be tested first.
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < -MaxDesignPixel || value > MaxDesignPixel)
        throw BadValue(std::string("\"") + name + "\" must be a whole number of design pixels");
    return static_cast<int>(value);
}

// Carries out the page's requests on the one session. The HTTP library calls in from several
// threads, so describe(), frame() and point() take mutex_; showFlight() and setControls() expect
// it to be held and must not lock it again. The session is borrowed and must outlive the bench.
class Bench {
public:
    Bench(HostSession& session, std::map<std::string, Scenario> scenarios)
        : session_(session), scenarios_(std::move(scenarios))
    {
        const json& description = session_.description();
        width_ = description["width"].get<int>();
        height_ = description["height"].get<int>();
        // JSON object keys are text, so the numbers are stored as text to match the keys that
        // variablesByName() looks up.
        for (const json& variable : description["variables"])
            nameOf_[std::to_string(variable["varId"].get<unsigned>())] = variable["name"].get<std::string>();
    }

    json describe()
    {
        std::lock_guard lock(mutex_);
        json controls = controlsJson();
        // Setting nothing is used as a read: the answer lists the variables all the same.
        const json variables = variablesByName(session_.request({{"op", "set"}, {"variables", json::object()}}));
        for (json& control : controls)
            control["value"] = variables.value(control["name"].get<std::string>(), json());
        json scenarios = json::array();
        for (const auto& [name, scenario] : scenarios_)
            scenarios.push_back({{"name", name}, {"title", scenario.title.empty() ? name : scenario.title},
                                 {"duration", scenario.duration()}, {"frameRate", scenario.frameRate}});
        return {{"width", width_}, {"height", height_}, {"maxScale", MaxScale}, {"controls", controls},
                {"mouseAreas", session_.description()["mouseAreas"]["entries"]}, {"scenarios", scenarios}};
    }

    // The body of a frame answer: the length of the JSON (4 bytes, little-endian), the
    // JSON (size, variables by name, evaluation, any click), then the RGBA pixels.
    std::string frame(const json& request)
    {
        if (!request.is_object())
            throw BadValue("the request must be one JSON object");
        for (const auto& [key, value] : request.items()) {
            if (key != "scale" && key != "variables" && key != "click" && key != "scenario" && key != "time")
                throw BadValue("unknown key \"" + key + "\"");
        }
        const json scale = request.value("scale", json(1));
        if (!wholeNumber(scale, 1, MaxScale))
            throw BadValue("\"scale\" must be 1 or 2");
        // Either key alone marks a flight, so "time" without a scenario is refused in showFlight()
        // rather than ignored.
        const bool flying = request.contains("scenario") || request.contains("time");
        if (flying && (request.contains("variables") || request.contains("click")))
            throw BadValue("a frame shows either a point of a flight or the controls' state, not both");

        // Held to the end: picture refers to the session's own frame, which another request could
        // overwrite before its pixels were copied.
        std::lock_guard lock(mutex_);
        json click;
        if (flying)
            showFlight(request);
        else
            click = setControls(request);
        HostSession::Frame& picture = session_.frame(width_ * scale.get<int>(), height_ * scale.get<int>(), true);
        json& evaluation = picture.answer["evaluation"];
        json info = {{"width", picture.width}, {"height", picture.height}, {"scale", scale},
                     {"variables", variablesByName(evaluation)}};
        info["evaluation"] = std::move(evaluation["elements"]);
        if (!click.is_null())
            info["click"] = click;
        const std::string text = info.dump();
        std::string body;
        body.reserve(4 + text.size() + picture.rgba.size());
        // Lowest byte first: a text of 300 bytes, 0x12C, gives 2C 01 00 00. A reader needs this
        // length to find where the pixels begin.
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<char>(text.size() >> (8 * i) & 0xFF));
        body += text;
        body.append(reinterpret_cast<const char*>(picture.rgba.data()), picture.rgba.size());
        return body;
    }

    // Asks about a point without sending a click; ids absent from the answer become null.
    json point(int x, int y)
    {
        std::lock_guard lock(mutex_);
        json answer = session_.request({{"op", "point"}, {"x", x}, {"y", y}});
        return {{"hit", answer["hit"]}, {"cursorId", answer.value("cursorId", json())},
                {"helpId", answer.value("helpId", json())}, {"eventId", answer.value("eventId", json())}};
    }

private:
    void showFlight(const json& request)
    {
        if (!request.contains("scenario") || !request["scenario"].is_string())
            throw BadValue("\"scenario\" must name one of the scenarios");
        const std::string name = request["scenario"].get<std::string>();
        const auto found = scenarios_.find(name);
        if (found == scenarios_.end())
            throw BadValue("no scenario \"" + name + "\"");
        const json time = request.value("time", json());
        if (!time.is_number() || !(time.get<double>() >= 0) || time.get<double>() > found->second.duration())
            throw BadValue("\"time\" must be a number of seconds from 0 to the flight's " +
                           std::to_string(found->second.duration()));
        // A request for the same scenario carries on with the flight at hand; another name, or
        // controls set in between, starts a new one.
        if (!flight_ || flightName_ != name) {
            flight_.emplace(found->second, session_);  // it starts from the state shown now
            flightName_ = name;
        }
        flight_->showAt(time.get<double>());
    }

    // Checks the whole request before it changes anything, so one that fails these checks leaves
    // the flight and the variables as they were. Returns the click's outcome, or null without a
    // click, which frame() then leaves out.
    json setControls(const json& request)
    {
        json variables = json::object();
        if (request.contains("variables")) {
            if (!request["variables"].is_object())
                throw BadValue("\"variables\" must be an object of control names and values");
            for (const auto& [name, value] : request["variables"].items()) {
                const Control* control = findControl(name);
                if (control == nullptr)
                    throw BadValue("no control \"" + name + "\"");
                if (const auto error = controlValueError(*control, value))
                    throw BadValue(*error);
                variables[name] = value;
            }
        }
        std::optional<Click> click;
        if (request.contains("click")) {
            click = clickPoint(request["click"]);
            if (!click)
                throw BadValue("\"click\" must be [x, y] in design pixels");
        }
        flight_.reset();  // the controls take over from any flight
        flightName_.clear();
        if (!variables.empty())
            session_.request({{"op", "set"}, {"variables", variables}});
        if (!click)
            return json();
        // Sent after the set, so the click acts on the values that came with it.
        const json answer = session_.request({{"op", "click"}, {"x", click->x}, {"y", click->y}});
        return {{"hit", answer["hit"]}, {"applied", answer["applied"]}, {"courseBefore", answer["courseBefore"]},
                {"courseAfter", answer["courseAfter"]}};
    }

    // The host's variables by number (from a set answer or an evaluation) as the
    // controls name them.
    json variablesByName(const json& document) const
    {
        json named = json::object();
        for (const auto& [number, value] : document["variables"].items()) {
            const auto name = nameOf_.find(number);
            if (name != nameOf_.end())
                named[name->second] = value;
        }
        return named;
    }

    HostSession& session_;
    std::map<std::string, Scenario> scenarios_;
    std::mutex mutex_;  // one request at a time reaches the session
    int width_ = 0, height_ = 0;
    std::map<std::string, std::string> nameOf_;  // variable number -> control name
    std::optional<Flight> flight_;
    std::string flightName_;
};

void answerText(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

// Blocks until the server is stopped, then returns 0, or throws HostEnded if the host's end
// stopped it. Port 0 takes a free one.
int serveBench(const HostLaunch& launch, int port, const std::string& scenarioFolder)
{
    // Loaded before the session is created, so a bad folder or scenario fails first.
    std::map<std::string, Scenario> scenarios = loadScenarios(scenarioFolder);
    HostSession session(launch);
    Bench bench(session, std::move(scenarios));

    // Ctrl-C and kill stop the server as the quit endpoint does: through a thread that
    // waits for them, since a signal handler may not stop a server itself.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the signal mask, so this precedes the server's workers and the waiting
    // thread. An unblocked signal would take its default action and end the process at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    server.set_keep_alive_timeout(2);
    server.set_tcp_nodelay(true);  // an answer goes out at once, not after the next acknowledgement
    if (port == 0)
        port = server.bind_to_any_port(Loopback);
    else if (!server.bind_to_port(Loopback, port))
        port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1" + (port < 0 ? std::string(": the port is taken") : ""));
    // Built from the bound port, since a requested 0 has been replaced by now. The header checks
    // compare against this text.
    const std::string address = std::string(Loopback) + ":" + std::to_string(port);

    std::optional<HostEnded> hostEnded;
    std::mutex endedMutex;
    // Turns what work() throws into an answer: 400 for a request that the bench or the host
    // refuses, 502 when the host has ended, which also stops the server. Other exceptions go on to
    // the HTTP library.
    auto guarded = [&](httplib::Response& response, auto&& work) {
        try {
            work();
        } catch (const BadValue& error) {
            answerText(response, 400, error.what());
        } catch (const RequestRefused& error) {
            answerText(response, 400, error.what());
        } catch (const HostEnded& error) {
            answerText(response, 502, error.what());
            std::lock_guard lock(endedMutex);
            hostEnded.emplace(error);
            server.stop();
        }
    };

    // Runs ahead of the routing, so the checks cover every route. Host must match to the letter:
    // with port 8417, localhost:8417 gets 403 although it can lead to the same server.
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        // Only requests addressed to this address: no other name reaches the bench, so a
        // page elsewhere cannot use it through a name of its own that points here.
        if (request.get_header_value("Host") != address) {
            answerText(response, 403, "this bench answers only requests for " + address);
            return httplib::Server::HandlerResponse::Handled;
        }
        // A missing Origin passes, as browsers leave it out of ordinary page loads and same-origin
        // GETs.
        if (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + address) {
            answerText(response, 403, "this bench answers only its own page");
            return httplib::Server::HandlerResponse::Handled;
        }
        // rfind from 0 is a prefix test, so "application/json; charset=utf-8" passes. It applies
        // to /api/quit too, whose body is not read.
        if (request.method == "POST" && request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            answerText(response, 415, "send JSON (Content-Type: application/json)");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(PageHtml, "text/html; charset=utf-8");
    });
    server.Get("/api/describe", [&](const httplib::Request&, httplib::Response& response) {
        guarded(response, [&] { response.set_content(bench.describe().dump(), "application/json"); });
    });
    server.Post("/api/frame", [&](const httplib::Request& request, httplib::Response& response) {
        guarded(response, [&] {
            // With false, bad JSON gives a discarded value instead of a parse exception, which
            // guarded() doesn't catch.
            const json body = json::parse(request.body, nullptr, false);
            if (body.is_discarded())
                throw BadValue("the request is not JSON");
            response.body = bench.frame(body);  // moved, not copied: it holds the picture
            response.set_header("Content-Type", "application/octet-stream");
        });
    });
    server.Get("/api/point", [&](const httplib::Request& request, httplib::Response& response) {
        guarded(response, [&] {
            const int x = queryNumber(request, "x"), y = queryNumber(request, "y");
            response.set_content(bench.point(x, y).dump(), "application/json");
        });
    });
    server.Post("/api/quit", [&](const httplib::Request&, httplib::Response& response) {
        answerText(response, 200, "stopping");
        server.stop();
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            answerText(response, response.status, response.status == 404 ? "no such page" : "refused");
    });
    // Frames and descriptions depend on the current state, so a cached copy could be out of date.
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
    });

    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    }).detach();

    std::printf("hsibench: the live bench is at http://%s/ (Ctrl-C stops it)\n", address.c_str());
    // Output to a pipe is buffered and the next call blocks, so without this the address could
    // stay unseen while the server runs.
    std::fflush(stdout);
    server.listen_after_bind();
    // The lock pairs with the one in guarded(), which stores the exception on a worker thread. A
    // host's end is thrown on to the caller, and "stopped" isn't printed.
    std::lock_guard lock(endedMutex);
    if (hostEnded)
        throw *hostEnded;
    std::printf("hsibench: stopped\n");
    std::fflush(stdout);
    return 0;
}
