// gaugehost: loads a gauge module and plays the panel host's part for it.
#include <CLI/CLI.hpp>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "quellar_version.h"

#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "host/files/paths.h"
#include "host/files/errors.h"
#include "host/files/standard_output.h"
#include "host/guard/faults.h"
#include "host/guard/findings.h"
#include "host/run/supervisor.h"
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

// A failure: one line on standard error and, when --json was asked for, a JSON
// document saying the same on standard output, so that a script reading the
// output always gets a document.
void printJson(const std::string& text, int code)
{
    const std::string document =
        host::cli::jsonText(host::cli::jsonDocument("error", {{"error", text}, {"exitCode", code}}));
    std::fputs(document.c_str(), stdout);
    std::fflush(stdout);
}

int fail(const std::string& text, int code, bool asJson)
{
    host::printModuleWarnings();  // the error's line comes last
    std::fprintf(stderr, "gaugehost: %s\n", text.c_str());
    std::fflush(stderr);
    if (asJson)
        printJson(text, code);
    return code;
}

// Parses the arguments and runs the command; `completed` when the command returned
// (or printed the help or version asked for), rather than failed.
int runGaugehost(std::vector<std::string>& arguments, bool& completed)
{
    CLI::App app{"gaugehost: a panel host for gauge modules: it loads a module, plays the host's part for it and "
                 "composes the instrument",
                 "gaugehost"};
    app.allow_windows_style_options(false);  // "/path" is a file name here, never an option
    app.require_subcommand(1);
    app.set_version_flag("--version", "gaugehost " QUELLAR_VERSION, "print the version and exit");
    host::cli::addCommands(app);
    // --json anywhere after the command asks for failures as JSON too.
    bool asJson = false;
    for (std::size_t i = 2; i < arguments.size(); ++i)
        asJson = asJson || arguments[i] == "--json";
    if (arguments.size() < 2)
        return fail("no command given (see gaugehost help)", host::ExitBadInput, false);
    if (arguments[1] == "--cli-definition") {  // for the completions and the manual page
        std::puts(commandline::definition(app, QUELLAR_VERSION, {"hsibench"}).dump(2).c_str());
        completed = true;
        return host::ExitOk;
    }
    if (arguments[1].empty() || arguments[1][0] != '-') {
        if (commandline::findCommand(app, arguments[1]) == nullptr)
            return fail(commandline::unknownCommandText(app, arguments[1]), host::ExitBadInput, false);
    }
    const int trouble = host::cli::troubleExitCode(arguments[1]);
    if (const std::string unknown = commandline::unknownOptionText(app, arguments); !unknown.empty())
        return fail(unknown, trouble, asJson);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        const int code = host::cli::runSelected(app);
        completed = true;
        const std::string& ended = host::run::workerEndReport();
        if (asJson && !ended.empty())  // its line is printed already
            printJson(ended, code);
        return code;
    } catch (const CLI::CallForHelp& help) {
        completed = true;
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        completed = true;
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        completed = true;
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        return fail(commandline::parseErrorText(error, app), trouble, asJson);
    } catch (const host::ModuleError& error) {
        return fail(error.what(), host::ExitUnusable, asJson);
    } catch (const host::OutputError& error) {  // no document then: standard output is what failed
        return *error.what() == '\0' ? trouble : fail(error.what(), trouble, false);
    } catch (const std::exception& error) {
        return fail(error.what(), trouble, asJson);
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
        return fail(error.what(), host::ExitBadInput, false);
    }
    host::containModuleFaults();
    bool completed = false;
    const int code = runGaugehost(arguments, completed);
    // A write that failed is trouble as each command defines it (diff's 1 says that states differ).
    const int trouble = host::cli::troubleExitCode(arguments.size() > 1 ? arguments[1] : "");
    return worker ? host::run::finishWorker(code, completed, trouble)
                  : host::exitCodeAfterOutput(code, completed, trouble);
}
