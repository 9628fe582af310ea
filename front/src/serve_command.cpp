// hsibench serve: the live bench on 127.0.0.1.
#include <memory>

#include "command.h"
#include "conventions.h"
#include "host_options.h"
#include "server.h"

namespace {

constexpr int DefaultPort = 8417;

Command addServe(CLI::App& program)
{
    auto* sub = program.add_subcommand("serve", "Serve the live bench on 127.0.0.1 (the address is printed)");
    auto host = std::make_shared<HostOptions>();
    auto port = std::make_shared<int>(DefaultPort);
    auto scenarios = std::make_shared<std::string>(HSIBENCH_SCENARIOS);
    host->add(*sub);
    commandline::addWholeNumberOption(*sub, "--port", *port, 0, 65535,
                              "the port on 127.0.0.1 (default " + std::to_string(DefaultPort) + "; 0: any free one)",
                              "PORT");
    sub->add_option("--scenarios", *scenarios,
                    "the folder of scenarios that the page offers (default: the shipped scenarios)")
        ->type_name("DIR");
    commandline::setExample(*sub, "hsibench serve --port 8418 Quellar_HSI.gau");
    return {sub, [host, port, scenarios] { return serveBench(host->launch(), *port, *scenarios); }};
}

const CommandRegistration registration("serve", addServe);

}  // namespace
