// hsibench serve: the live bench on 127.0.0.1.
#include <memory>

#include "command.h"
#include "conventions.h"
#include "host_options.h"
#include "installed_paths.h"
#include "feeds/feed.h"
#include "server/server.h"

namespace {

constexpr int DefaultPort = 8417;

// Declares the subcommand and its options; the server is not started here. The returned callback
// starts the bench once the command line has been parsed.
Command addServe(CLI::App& program)
{
    auto* sub = program.add_subcommand("serve", "Serve the live bench on 127.0.0.1 (the address is printed)");
    // CLI11 writes into these objects after this function has returned, so they live on the heap
    // and the callback shares their ownership.
    auto host = std::make_shared<HostOptions>();
    auto options = std::make_shared<ServeOptions>();
    // Defaults go in before parsing, which overwrites only the fields whose options are given.
    options->port = DefaultPort;
    options->scenarioFolder = defaultScenarios();
    options->flightGearProtocol = flightGearProtocol();
    host->add(*sub);
    commandline::addWholeNumberOption(*sub, "--port", options->port, 0, 65535,
                              "the port (default " + std::to_string(DefaultPort) + "; 0: any free one)", "PORT");
    sub->add_option("--scenarios", options->scenarioFolder,
                    "the folder of scenarios that the page offers (default: the shipped scenarios)")
        ->type_name("DIR");
    sub->add_option("--listen", options->listen,
                    "an IP address to listen on instead of 127.0.0.1 (0.0.0.0: every one); the page then needs the "
                    "access token that the printed address carries")
        ->type_name("ADDRESS");
    sub->add_option("--feed", options->feed,
                    "follow a running simulator: flightgear[:PORT] (FlightGear's generic protocol over UDP, default "
                    "port " + std::to_string(FlightGearFeedPort) + "; the fgfs option is printed), udp:[ADDRESS:]PORT "
                    "or stdin (JSON lines: README, \"Feeds\")")
        ->type_name("SOURCE");
    sub->add_option("--navdata", options->navdata,
                    "the navaid file for recorded tracks and a feed of positions (nav.dat layout, gzip or plain; "
                    "default: FlightGear's)")
        ->type_name("FILE");
    commandline::setExample(*sub, "hsibench serve --port 8418 Quellar_HSI.gau");
    // host->launch() is called inside the callback because it needs the parsed options; called
    // earlier, it would see the defaults. The result of serveBench() is handed on as the command's
    // own.
    return {sub, [host, options] { return serveBench(host->launch(), *options); }};
}

// Constructed during static initialisation, which passes addServe on under the command's name.
const CommandRegistration registration("serve", addServe);

}  // namespace
