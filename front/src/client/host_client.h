// The host client: a `gaugehost session` running under Wine, and the front end's side
// of its protocol: one JSON request a line out, one answer a line back, a frame's RGBA
// bytes after its answer. This is the front end's only way to the host.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The protocol's requests, each built here and nowhere else in the front end.
namespace requests {
nlohmann::json describe();
// Sets the variables given (by name, in dots, or by number) over the others; the
// answer holds every variable by number. With none given, it only asks for them.
nlohmann::json set(const nlohmann::json& variables = nlohmann::json::object());
nlohmann::json point(int x, int y);  // what lies under a design pixel
nlohmann::json click(int x, int y);  // that, and the click applied
nlohmann::json frame(int width, int height, bool withEvaluation);
}  // namespace requests

struct HostLaunch {
    std::vector<std::string> host;  // what runs gaugehost: its command, or a Wine runner and gaugehost.exe
    std::string module;             // the gauge module to load
};

// The host refused a request ("ok": false); the session goes on.
struct RequestRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The host has ended (or broke the protocol). The text is one line to show as it is:
// the host's own last line ("gaugehost: ..."), or the front end's ("hsibench: ...").
struct HostEnded : std::runtime_error {
    HostEnded(const std::string& message, int exitCode) : std::runtime_error(message), exitCode(exitCode) {}
    int exitCode;  // the host's exit code, or 1 when it ended some other way
};

class HostClient {
public:
    // Starts the host; the first request waits for it to be ready.
    explicit HostClient(const HostLaunch& launch);
    ~HostClient();  // ends the input, so the host kills the gauge and exits
    HostClient(const HostClient&) = delete;
    HostClient& operator=(const HostClient&) = delete;

    // The answer to a request; throws RequestRefused or HostEnded.
    nlohmann::json request(const nlohmann::json& request);

    struct Frame {
        nlohmann::json answer;
        std::vector<std::uint8_t> rgba;  // width x height x 4
        int width = 0, height = 0;
    };
    // A frame of the current state at a panel size; the buffer is reused between calls.
    Frame& frame(int width, int height, bool withEvaluation);

    // The two halves of a request, for a client that keeps several requests on their
    // way, so that the host works while the front end reads: answers come in order.
    void send(const nlohmann::json& request);
    nlohmann::json receive();
    Frame& receiveFrame();  // the answer to a frame request and its pixels

    // What the host says about the gauge (size, variables, mouse areas); asked once.
    const nlohmann::json& description();

    // How the host ended, if it has ended while no request was on its way (killed, say).
    std::optional<HostEnded> endedMeanwhile();

private:
    void readExactly(std::uint8_t* into, std::size_t bytes);
    bool fill();  // more bytes from the host into the buffer; false at its end
    // Up to `most` bytes of the host's output, waiting for some; 0 at its end (or when it cannot be read).
    std::size_t readSome(void* into, std::size_t most);
    bool awaitOutput();  // false when the host has gone and left nothing more to read
    void stop(std::chrono::seconds patience);  // ends the input and waits for the host's exit
    [[noreturn]] void ended(const std::string& what);
    HostEnded endReport(const std::string& what);  // the host's own last line when it left one

    pid_t pid_ = -1;  // until the host's exit has been seen
    int status_ = 0;  // its exit status then
    int toHost_ = -1, fromHost_ = -1, errors_ = -1;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    Frame frame_;
    nlohmann::json description_;
};
