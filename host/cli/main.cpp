// gaugehost: loads a gauge module and plays the panel host's part for it.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "host/cli/commands.h"
#include "host/play/containment.h"
#include "host/pe/module_error.h"

int main(int argc, char** argv)
{
    host::containModuleFaults();
    CLI::App app{"gaugehost: a panel host for gauge modules (load, inspect, evaluate, render, click, check)", "gaugehost"};
    app.allow_windows_style_options(false);  // "/path" is a file name here, never an option
    app.require_subcommand(1);
    host::cli::addCommands(app);
    try {
        app.parse(argc, argv);
        return host::cli::runSelected(app);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "gaugehost: %s (see --help)\n", error.what());
        return 1;
    } catch (const host::ModuleError& error) {
        std::fprintf(stderr, "gaugehost: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gaugehost: %s\n", error.what());
        return 1;
    }
}
