// hsibench: the instrument in motion. A live bench in the browser (serve), scripted
// flights as animated WebP (fly) and the front end's speed figures (bench), each
// through a `gaugehost session` under Wine. Each command lives in its own file and
// registers itself (command.h).
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "conventions.h"
#include "client/host_client.h"

namespace {

// Standard input, output and error put on /dev/null where the caller closed them, so
// that no socket or event descriptor opened later takes their numbers (a closed
// standard input would otherwise become the server's own wake-up descriptor, which a
// feed from standard input would then read).
void openClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest free number: fd
    }
}

int fail(const std::string& text, int code)
{
    std::fprintf(stderr, "hsibench: %s\n", text.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    openClosedStandardStreams();
    CLI::App app{"hsibench: the instrument in motion, through a gaugehost session: the live bench in the browser, "
                 "scripted flights as animated WebP, the front end's speed figures"};
    app.set_version_flag("--version", "hsibench " HSIBENCH_VERSION, "print the version and exit");
    app.require_subcommand(1);
    const std::vector<Command> commands = addCommands(app);
    commandline::applyConventions(app, {"hsibench", ExitCodesText});
    const std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() < 2)
        return fail("no command given (see hsibench help)", ExitBadInput);
    if (arguments[1] == "--cli-definition") {  // for the completions and the manual page
        std::puts(commandline::definition(app, HSIBENCH_VERSION, {"gaugehost"}).dump(2).c_str());
        return ExitOk;
    }
    if (arguments[1][0] != '-' && commandline::findCommand(app, arguments[1]) == nullptr)
        return fail(commandline::unknownCommandText(app, arguments[1]), ExitBadInput);
    if (const std::string unknown = commandline::unknownOptionText(app, arguments); !unknown.empty())
        return fail(unknown, ExitBadInput);
    try {
        app.parse(argc, argv);
        for (const Command& command : commands) {
            if (*command.app)
                return command.run();
        }
        return ExitBadInput;
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        return fail(commandline::parseErrorText(error, app), ExitBadInput);
    } catch (const HostEnded& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return error.exitCode;
    } catch (const std::exception& error) {
        return fail(error.what(), ExitBadInput);
    }
}
