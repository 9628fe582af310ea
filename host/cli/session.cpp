// gaugehost session: a long-lived host. The gauge is installed and initialised once;
// then requests on standard input are answered on standard output (session_protocol.h)
// until "quit" or the end of input, and the gauge is killed.
#include "cli/conventions.h"
#include "host/cli/commands.h"
#include "host/cli/session_protocol.h"
#include "host/cli/state_options.h"
#include "host/files/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace host::cli {

namespace {

constexpr std::size_t MaxRequestBytes = 1 << 20;

enum class Line { Read, TooLong, End };

// One line of standard input without its LF (and a CR before it).
Line readLine(std::string& line)
{
    line.clear();
    bool tooLong = false;
    int c;
    while ((c = std::getc(stdin)) != EOF && c != '\n') {
        if (line.size() < MaxRequestBytes)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    if (c == EOF && line.empty())
        return Line::End;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return tooLong ? Line::TooLong : Line::Read;
}

bool blank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// All of `bytes` to standard output in as few writes as the system takes: stdio would
// pass a frame on in pieces of its buffer's size, each a system call of its own.
bool writeAll(const void* data, std::size_t bytes)
{
    const char* from = static_cast<const char*>(data);
    while (bytes > 0) {
        const int wrote = _write(_fileno(stdout), from, static_cast<unsigned>(std::min<std::size_t>(bytes, 1 << 30)));
        if (wrote <= 0)
            return false;
        from += wrote;
        bytes -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void write(const SessionProtocol::Answer& answer)
{
    const std::string text =
        answer.line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    bool written = writeAll(text.data(), text.size());
    if (answer.frame != nullptr)
        written = written && writeAll(answer.frame->pixels.data(), answer.frame->pixels.size() * sizeof(Rgba));
    if (!written)
        throw standardOutputError();
}

}  // namespace

Command addSession(CLI::App& app)
{
    auto* sub = app.add_subcommand(
        "session", "Keep the gauge installed and answer requests on standard input, one JSON object a line");
    auto state = std::make_shared<StateOptions>(*sub);
    auto path = std::make_shared<std::string>();
    sub->add_option("MODULE", *path, "the gauge module (.gau)")->required();
    commandline::setExample(*sub, "echo '{\"op\": \"describe\"}' | gaugehost session Quellar_HSI.gau");
    return {sub, [state, path] {
                // Requests are read as they come (standard output is binary already).
                _setmode(_fileno(stdin), _O_BINARY);
                HostedGauge hosted(*path);
                hosted.services.variables = state->variables(hosted.records);
                withRunningGauge(hosted, [&] {
                    SessionProtocol protocol(hosted);
                    std::string line;
                    for (Line read; (read = readLine(line)) != Line::End;) {
                        if (read == Line::TooLong) {
                            write({{{"ok", false}, {"error", "the request is longer than 1 MiB"}}});
                            continue;
                        }
                        if (blank(line))
                            continue;
                        const SessionProtocol::Answer answer = protocol.answer(line);
                        write(answer);
                        if (answer.quit)
                            break;
                    }
                });
                return ExitOk;
            }};
}

}  // namespace host::cli
