// hsibench: the instrument in motion. A live bench in the browser (serve), scripted
// flights as animated WebP (fly) and the front end's speed figures (bench), each
// through a `gaugehost session` under Wine.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench.h"
#include "fly.h"
#include "host_session.h"
#include "nav_command.h"
#include "server.h"

namespace {

constexpr int ExitBadInput = 1;

// Where the host is, checked before anything starts.
struct HostOptions {
    std::string module;
    std::string gaugehost = HSIBENCH_GAUGEHOST;
    std::string wineRun = HSIBENCH_WINE_RUN;

    void add(CLI::App& command)
    {
        command.add_option("module", module, "the gauge module (.gau)")->required();
        command.add_option("--gaugehost", gaugehost, "gaugehost.exe (default: the one beside this build)");
        command.add_option("--wine-run", wineRun, "the Wine runner (default: tools/wine-run)");
    }

    HostLaunch launch() const
    {
        namespace fs = std::filesystem;
        if (!fs::is_regular_file(module))
            throw std::runtime_error(module + ": no such module file");
        if (!fs::is_regular_file(gaugehost))
            throw std::runtime_error("no gaugehost at " + gaugehost + " (build it with ./build.sh, or give --gaugehost)");
        if (access(wineRun.c_str(), X_OK) != 0)
            throw std::runtime_error("cannot run the Wine runner " + wineRun + " (give --wine-run)");
        return {fs::absolute(wineRun).string(), fs::absolute(gaugehost).string(), fs::absolute(module).string()};
    }
};

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"hsibench: the instrument in motion, through a gaugehost session (serve, fly, bench)"};
    app.require_subcommand(1);
    HostOptions host;  // each subcommand takes it; only one of them runs

    auto* serve = app.add_subcommand("serve", "Serve the live bench on 127.0.0.1 (the address is printed)");
    host.add(*serve);
    int port = 8417;
    std::string scenarios = HSIBENCH_SCENARIOS;
    serve->add_option("--port", port, "the port on 127.0.0.1 (0: any free one)")->check(CLI::Range(0, 65535));
    serve->add_option("--scenarios", scenarios, "the folder of scenarios that the page offers");

    auto* flyCommand = app.add_subcommand("fly", "Fly a scenario and write it as an animated WebP");
    std::string scenario, output;
    flyCommand->add_option("scenario", scenario, "the scenario (.json)")->required();
    host.add(*flyCommand);
    flyCommand->add_option("-o,--output", output, "the animation to write (.webp)")->required();

    auto* bench = app.add_subcommand("bench", "Print the front end's speed figures: session frames, fly encoding");
    host.add(*bench);

    NavQuery navQuery;
    auto* navCommand = addNavCommand(app, navQuery);

    try {
        app.parse(argc, argv);
        if (*navCommand)
            printNavigation(navQuery);
        if (*serve)
            return serveBench(host.launch(), port, scenarios);
        if (*flyCommand)
            fly(host.launch(), scenario, output);
        if (*bench)
            printBenchmarks(host.launch());
        return 0;
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "hsibench: %s (see --help)\n", error.what());
        return ExitBadInput;
    } catch (const HostEnded& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return error.exitCode;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hsibench: %s\n", error.what());
        return ExitBadInput;
    }
}
