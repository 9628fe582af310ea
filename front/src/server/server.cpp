/*
 * Runs the live bench from start to stop: it loads the scenarios, binds the server, settles which
 * hosts and token to accept, wires the routes and then blocks in the server's run. Requests that
 * use the LiveBench are posted to a pool of one thread, which also polls it with watch(), so two
 * threads never use it at once. State travels the other way: a change published to the StateStore
 * is broadcast to the pages. Stopping ends the run first and then drains the bench thread.
 */
#include "server/server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "state/controls.h"
#include "feeds/feed.h"
#include "server/http_server.h"
#include "support/json_input.h"
#include "live/live_bench.h"
#include "server/middleware.h"
#include "server/page.h"
#include "flights/scenario.h"
#include "state/state_reader.h"
#include "state/state_store.h"

using json = nlohmann::json;
namespace asio = boost::asio;

namespace {

constexpr const char* Loopback = "127.0.0.1";

// Keys the scenarios by file name without the extension, "approach.json" as "approach", so the map
// lists them by name whatever order the folder is walked in. One that throws NoNavaidFile is left
// out with a warning; any other exception from loading leaves this function and stops the launch.
std::map<std::string, Scenario> loadScenarios(const std::string& folder, NavaidFile& navaids)
{
    namespace fs = std::filesystem;
    std::map<std::string, Scenario> scenarios;
    if (!fs::is_directory(folder))
        throw std::runtime_error(folder + ": no such folder of scenarios");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json")
            continue;
        try {
            Scenario scenario = Scenario::load(entry.path().string(), &navaids);
            printWarnings(scenario.warnings);
            scenarios.emplace(entry.path().stem().string(), std::move(scenario));
        } catch (const NoNavaidFile& missing) {
            std::fprintf(stderr, "hsibench: warning: %s; the page leaves it out\n", missing.what());
        }
    }
    return scenarios;
}

// The value of a query parameter, empty when it is not there.
std::string queryValue(std::string_view target, std::string_view name)
{
    // Walks the pairs between the '&' signs and returns the first whose name matches: for "y" in
    // "/api/point?x=12&y=-3" it drops "x=12" and returns "-3". The text comes back as it stands,
    // with no percent decoding.
    const std::size_t query = target.find('?');
    for (std::string_view rest = query == std::string_view::npos ? "" : target.substr(query + 1); !rest.empty();) {
        const std::size_t end = std::min(rest.find('&'), rest.size());
        const std::string_view pair = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // The length test comes first, since it ensures that there is a character after the name;
        // requiring '=' there keeps "xy=1" from answering for "x".
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
    }
    return "";
}

// A decimal whole number of a query parameter, with nothing else in it.
int queryNumber(std::string_view target, const char* name)
{
    const std::string text = queryValue(target, name);
    char* end = nullptr;
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    // An empty text must be tested first, as end is still null then. "12a" stops strtol at the 'a'
    // and is refused; a number too big for a long comes back as the largest or smallest long,
    // which the range test refuses before the cast to int.
    if (text.empty() || *end != '\0' || value < -MaxDesignPixel || value > MaxDesignPixel)
        throw BadValue(std::string("\"") + name + "\" must be a whole number of design pixels");
    return static_cast<int>(value);
}

std::string hostText(const std::string& address, unsigned short port)
{
    // An IPv6 address has colons of its own, so it goes in brackets before the port: "::1" and
    // 8417 give "[::1]:8417".
    return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// The addresses that a page may use for a bench listening on every interface: each of
// this machine's, the first one not loopback first (the one to print).
std::vector<std::string> interfaceAddresses()
{
    std::vector<std::string> outside, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {Loopback};
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;
        char text[INET6_ADDRSTRLEN] = "";
        const void* address = entry->ifa_addr->sa_family == AF_INET
                                  ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
                                  : &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        inet_ntop(entry->ifa_addr->sa_family, address, text, sizeof text);
        (entry->ifa_flags & IFF_LOOPBACK ? loopback : outside).push_back(text);
    }
    freeifaddrs(list);
    outside.insert(outside.end(), loopback.begin(), loopback.end());
    return outside;
}

// Carries out a piece of the bench's work on its thread and answers with its result,
// or with the status its failure calls for.
template <typename Work>
void onBench(asio::thread_pool& thread, HttpServer::Answer answer, Work work)
{
    // Returns as soon as the work is queued, so the caller does not wait for the result. Handlers
    // are tried in order, so the named errors must stand before std::exception. That last one
    // matters: an exception that leaves a task on a pool thread ends the process.
    asio::post(thread, [answer = std::move(answer), work = std::move(work)] {
        try {
            answer(work());
        } catch (const BadValue& error) {
            answer(textAnswer(http::status::bad_request, std::string(error.what()) + "\n"));
        } catch (const RequestRefused& error) {
            answer(textAnswer(http::status::bad_request, std::string(error.what()) + "\n"));
        } catch (const JsonInputError& error) {
            answer(textAnswer(http::status::bad_request, std::string("the request is ") + error.what() + "\n"));
        } catch (const HostUnavailable& error) {
            answer(textAnswer(http::status::service_unavailable, std::string(error.what()) + "\n"));
        } catch (const std::exception& error) {
            answer(textAnswer(http::status::internal_server_error, json({{"error", error.what()}}).dump() + "\n",
                              "application/json"));
        }
    });
}

template <typename Document>  // json, or ordered_json for a document that keeps its keys' order
HttpResponse jsonAnswer(const Document& document)
{
    return textAnswer(http::status::ok, document.dump(), "application/json");
}

void addRoutes(HttpServer& server, LiveBench& bench, StateStore& store, asio::thread_pool& benchThread)
{
    auto constant = [](const char* text, const char* type) {
        return [text, type](const HttpRequest&, HttpServer::Answer answer) {
            answer(textAnswer(http::status::ok, text, type));
        };
    };
    server.route(http::verb::get, "/", constant(PageHtml, "text/html; charset=utf-8"));
    server.route(http::verb::get, "/page.js", constant(PageScript, "text/javascript; charset=utf-8"));
    server.route(http::verb::get, "/page.css", constant(PageStyle, "text/css; charset=utf-8"));
    server.route(http::verb::get, "/favicon.ico", [](const HttpRequest&, HttpServer::Answer answer) {
        answer(textAnswer(http::status::no_content, ""));  // no icon, and no error for the want of one
    });
    server.route(http::verb::get, "/api/describe", [&](const HttpRequest&, HttpServer::Answer answer) {
        onBench(benchThread, std::move(answer), [&bench] { return jsonAnswer(bench.describe()); });
    });
    // Answered without going through the bench thread: the store has its own lock, so the state
    // can be read while a long frame is being made.
    server.route(http::verb::get, "/api/state", [&](const HttpRequest&, HttpServer::Answer answer) {
        answer(jsonAnswer(store.snapshot().toJson()));
    });
    // The body is copied, since the work may run after this handler has returned. Parsing happens
    // inside the work so that onBench turns a JsonInputError into a 400 answer.
    server.route(http::verb::post, "/api/frame", [&](const HttpRequest& request, HttpServer::Answer answer) {
        onBench(benchThread, std::move(answer), [&bench, body = request.body()] {
            return textAnswer(http::status::ok, bench.frame(parseJsonInput(body)), "application/octet-stream");
        });
    });
    server.route(http::verb::get, "/api/point", [&](const HttpRequest& request, HttpServer::Answer answer) {
        onBench(benchThread, std::move(answer), [&bench, target = std::string(request.target())] {
            return jsonAnswer(bench.point(queryNumber(target, "x"), queryNumber(target, "y")));
        });
    });
    server.route(http::verb::post, "/api/quit", [&](const HttpRequest&, HttpServer::Answer answer) {
        answer(textAnswer(http::status::ok, "stopping\n"));
        server.stop();
    });
    server.channel("/api/events", [&store] { return store.snapshot().toJson().dump(); });
    // Runs on whichever thread changed the store, with the store's lock held, so broadcasts are
    // made in the order of the changes and nothing here may call back into the store.
    store.follow([&server](const StateSnapshot& state) { server.broadcast(state.toJson().dump()); });
}

}  // namespace

int serveBench(const HostLaunch& launch, const ServeOptions& options)
{
    const std::optional<FeedSource> feedSource =
        options.feed ? std::optional(FeedSource::parse(*options.feed)) : std::nullopt;
    NavaidFile navaids(options.navdata);  // for scenarios of recorded tracks and a feed of positions
    std::map<std::string, Scenario> scenarios = loadScenarios(options.scenarioFolder, navaids);

    // Ctrl-C and kill stop the server as the quit endpoint does: through a thread that
    // waits for them, since a signal handler may not stop a server itself.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before this function starts any thread, since a new thread inherits the mask; a
    // thread that left these signals unblocked could take one and end the process before sigwait
    // sees it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::string address = options.listen.value_or(Loopback);
    HttpServer server(address, static_cast<unsigned short>(options.port), HttpLimits{});
    // Asked of the server because options.port may be 0, and then the port is known only once
    // bound; the accepted hosts and the cookie's name need the real one.
    const unsigned short port = server.port();
    AccessRule access;
    const bool everywhere = address == "0.0.0.0" || address == "::";
    for (const std::string& each : everywhere ? interfaceAddresses() : std::vector<std::string>{address})
        access.hosts.push_back(hostText(each, port));
    if (options.listen) {  // off the default, the page and its endpoints need the token
        access.token = newAccessToken();
        // Browsers share cookies between the ports of one host, so the port in the name keeps two
        // benches on one machine from overwriting each other's token.
        access.cookie = "hsibench-token-" + std::to_string(port);
    }
    const Middleware middleware(access);
    server.middleware([&middleware](const HttpRequest& request) { return middleware.check(request); },
                      &Middleware::finish);

    StateStore store;
    LiveBench bench(launch, std::move(scenarios), store);
    asio::thread_pool benchThread(1);  // the session answers one request at a time
    addRoutes(server, bench, store, benchThread);
    std::optional<Feed> feed;
    if (feedSource) {
        feed.emplace(*feedSource, store, navaids);
        if (feedSource->kind == FeedSource::Kind::FlightGear)
            std::printf("hsibench: start FlightGear with %s\n", feed->flightGearOption(options.flightGearProtocol).c_str());
        else if (feedSource->kind == FeedSource::Kind::Udp)
            std::printf("hsibench: the feed listens on UDP %s port %d\n", feedSource->address.c_str(), feed->port());
    }

    // A worker that ends while nobody asks anything is noticed within a tenth of a second.
    // The flag, like the timer, is the bench thread's: a wait that had already ended
    // when the cancel came (behind a long frame) must not start another.
    asio::steady_timer watch(benchThread);
    bool watching = true;
    // Each round starts the next, so the wait repeats until an error or the cleared flag ends it.
    // The handlers refer to this variable and to the timer, so both must live until
    // benchThread.join() returns.
    std::function<void()> watchOn = [&] {
        watch.expires_after(std::chrono::milliseconds(100));
        watch.async_wait([&](boost::system::error_code error) {
            if (error || !watching)
                return;
            bench.watch();
            watchOn();
        });
    };
    asio::post(benchThread, watchOn);

    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    }).detach();

    const std::string visit = access.token.empty() ? "" : "?token=" + access.token;
    std::printf("hsibench: the live bench is at http://%s/%s (Ctrl-C stops it)\n", access.hosts.front().c_str(),
                visit.c_str());
    // Flushed now, because run() blocks until the stop and output to a pipe could stay in the
    // buffer until then.
    std::fflush(stdout);
    server.run();
    // Queued behind the requests already posted, so those are carried out first. Without this step
    // the watch would keep starting new waits, the pool would never run out of work and join()
    // would not return.
    asio::post(benchThread, [&] {
        watching = false;
        watch.cancel();
    });
    benchThread.join();
    std::printf("hsibench: stopped\n");
    std::fflush(stdout);
    return 0;
}
