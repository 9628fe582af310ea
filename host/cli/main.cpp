// gaugehost: loads a gauge module and plays the panel host's part for it.
#include <CLI/CLI.hpp>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/cli/commands.h"
#include "host/files/paths.h"
#include "host/pe/module_error.h"
#include "host/play/containment.h"
#include "host/run/worker.h"

namespace {

// Output as a Unix tool writes it: bytes as they are (LF line ends, no CR added),
// and UTF-8 text, on a console too. A console decodes each write on its own, and
// the C library writes an unbuffered stream a byte at a time, which would split
// every character of more than one byte: there, the streams are buffered (and
// flushed at the end of each message and listing).
void useUnixOutput()
{
    SetConsoleOutputCP(CP_UTF8);
    for (const auto& [stream, handle] : {std::pair{stdout, STD_OUTPUT_HANDLE}, std::pair{stderr, STD_ERROR_HANDLE}}) {
        _setmode(_fileno(stream), _O_BINARY);
        DWORD mode = 0;
        if (GetConsoleMode(GetStdHandle(handle), &mode))
            std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    }
}

void printError(const char* text)
{
    std::fprintf(stderr, "gaugehost: %s\n", text);
    std::fflush(stderr);
}

// Parses the arguments and runs the command; `completed` when the command returned.
int runGaugehost(std::vector<std::string>& arguments, bool& completed)
{
    CLI::App app{"gaugehost: a panel host for gauge modules (load, inspect, evaluate, render, click, check)", "gaugehost"};
    app.allow_windows_style_options(false);  // "/path" is a file name here, never an option
    app.require_subcommand(1);
    host::cli::addCommands(app);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        const int code = host::cli::runSelected(app);
        completed = true;
        return code;
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "gaugehost: %s (see --help)\n", error.what());
        return 1;
    } catch (const host::ModuleError& error) {
        printError(error.what());
        return 2;
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }
}

}  // namespace

// The arguments by their Unicode text (wmain's), in UTF-8: never through the ANSI
// code page, which maps what it cannot show to look-alike letters.
extern "C" int wmain(int argc, wchar_t** argv)
{
    useUnixOutput();
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(host::utf8Text(argv[i]));
    bool worker = false;
    try {
        worker = host::run::becomeWorkerIfAsked(arguments);
    } catch (const std::exception& error) {
        printError(error.what());
        return 1;
    }
    host::containModuleFaults();
    bool completed = false;
    const int code = runGaugehost(arguments, completed);
    return worker ? host::run::finishWorker(code, completed) : code;
}
