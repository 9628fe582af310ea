/*
 * Starts the host as a child process, with pipes on its input and output and a temporary file on
 * its standard error, then trades JSON lines and raw pixels with it. Requests are written straight
 * to the pipe, while answers pass through buffer_, whose unread bytes lie from begin_ to end_. A
 * frame's pixels follow its answer line in the same stream, so they must be taken before the next
 * answer. A broken exchange stops the host and becomes a HostEnded. While pid_ is above 0, the
 * host's exit has not been collected yet.
 */
#include "client/host_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

using json = nlohmann::json;

namespace {

// The -1 makes a second call harmless: stop() can run in ended() and again in the destructor.
void closeQuietly(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The last line that the host wrote on its standard error.
std::string lastLine(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t got;
    // The host's standard error shares this descriptor's file offset, so pread reads at its own
    // position and leaves the place of the host's next write alone.
    for (off_t at = 0; (got = pread(fd, chunk, sizeof chunk, at)) > 0; at += got)
        text.append(chunk, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// The argument or environment list that posix_spawn takes: pointers into WORDS, ended by a null.
std::vector<char*> pointers(std::vector<std::string>& words)
{
    // The pointers borrow from WORDS, which must stay alive and unchanged while the list is used.
    std::vector<char*> list;
    for (std::string& word : words)
        list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

namespace requests {

json describe()
{
    return {{"op", "describe"}};
}

json set(const json& variables)
{
    return {{"op", "set"}, {"variables", variables}};
}

json point(int x, int y)
{
    return {{"op", "point"}, {"x", x}, {"y", y}};
}

json click(int x, int y)
{
    return {{"op", "click"}, {"x", x}, {"y", y}};
}

json frame(int width, int height, bool withEvaluation)
{
    json request = {{"op", "frame"}, {"width", width}, {"height", height}};
    if (withEvaluation)
        request["evaluation"] = true;
    return request;
}

}  // namespace requests

HostClient::HostClient(const HostLaunch& launch) : buffer_(1 << 20)
{
    signal(SIGPIPE, SIG_IGN);  // a host that has gone shows as a failed write instead
    int toHost[2], fromHost[2];
    // Close-on-exec keeps these descriptors out of the host, except for the copies that dup2 puts
    // on 0, 1 and 2. If the host inherited toHost[1], closing ours would not end its input.
    if (pipe2(toHost, O_CLOEXEC) != 0 || pipe2(fromHost, O_CLOEXEC) != 0)
        throw HostEnded(std::string("hsibench: cannot make pipes for gaugehost: ") + std::strerror(errno), 1);
    char errorsPath[] = "/tmp/hsibench-host-XXXXXX";
    errors_ = mkostemp(errorsPath, O_CLOEXEC);
    if (errors_ < 0)
        throw HostEnded(std::string("hsibench: cannot make a file for gaugehost's messages: ") + std::strerror(errno), 1);
    // The file loses its name at once but lasts as long as a descriptor is open on it, so nothing
    // is left in /tmp.
    unlink(errorsPath);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHost[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromHost[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors_, 2);
    // The host's messages are kept for the error line; what Wine's runner tells of a
    // slow start (a prefix made, the server started) goes to our terminal, on 3 (from
    // a copy above 9, which no descriptor moved before it can be).
    std::vector<std::string> environment;
    // An inherited setting is dropped, so the host sees the variable only when descriptor 3 is set
    // up below.
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "WINE_RUN_NOTICES=", 17) != 0)
            environment.emplace_back(*variable);
    int terminal = isatty(STDERR_FILENO) ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10) : -1;
    if (terminal >= 0) {
        posix_spawn_file_actions_adddup2(&actions, terminal, 3);
        environment.emplace_back("WINE_RUN_NOTICES=3");
    }
    std::vector<std::string> words = launch.host;
    words.insert(words.end(), {"session", launch.module});
    const int spawned = posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, pointers(words).data(),
                                    pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    closeQuietly(terminal);
    // The host has its own copies of these two ends. Keeping fromHost[1] open here would stop
    // fromHost_ from ever reaching its end.
    close(toHost[0]);
    close(fromHost[1]);
    toHost_ = toHost[1];
    fromHost_ = fromHost[0];
    fcntl(fromHost_, F_SETPIPE_SZ, 1 << 20);  // a whole 1x frame fits: the host writes it in one go
    // posix_spawn returns its error instead of setting errno. The destructor does not run when a
    // constructor throws, so the descriptors are closed here.
    if (spawned != 0) {
        pid_ = -1;
        closeQuietly(toHost_);
        closeQuietly(fromHost_);
        closeQuietly(errors_);
        throw HostEnded("hsibench: cannot start " + words[0] + ": " + std::strerror(spawned), 1);
    }
}

HostClient::~HostClient()
{
    stop(std::chrono::seconds(10));
    closeQuietly(fromHost_);
    closeQuietly(errors_);
}

// Checks for the exit every 5 ms, and kills the host once the patience has run out. Afterwards
// pid_ is -1 and status_ holds the exit status, so another call returns at once.
void HostClient::stop(std::chrono::seconds patience)
{
    closeQuietly(toHost_);  // the end of input: the host kills the gauge and exits
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (pid_ > 0) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
        } else if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// Needs every earlier send() to have been answered: answers come in order, so receive() would
// otherwise return an older one.
json HostClient::request(const json& request)
{
    send(request);
    return receive();
}

HostClient::Frame& HostClient::frame(int width, int height, bool withEvaluation)
{
    send(requests::frame(width, height, withEvaluation));
    return receiveFrame();
}

HostClient::Frame& HostClient::receiveFrame()
{
    frame_.answer = receive();
    const int width = frame_.answer.value("width", 0), height = frame_.answer.value("height", 0);
    // Widened before multiplying, so the product is not computed in int. A 292 x 342 frame has
    // 399456 bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    // Checked before any pixel is read, because a wrong count would leave the stream out of step
    // with the answers that follow.
    if (frame_.answer.value("op", std::string()) != "frame" || width <= 0 || height <= 0 ||
        frame_.answer.value("bytes", std::size_t{0}) != bytes)
        ended("gaugehost answered a frame request with something else");
    frame_.width = width;
    frame_.height = height;
    frame_.rgba.resize(bytes);
    readExactly(frame_.rgba.data(), bytes);
    return frame_;
}

const json& HostClient::description()
{
    if (description_.is_null())
        description_ = request(requests::describe());
    return description_;
}

void HostClient::send(const json& request)
{
    const std::string line = request.dump() + "\n";
    // A pipe may accept only part of the line, so the loop goes on from what was written.
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t wrote = write(toHost_, line.data() + sent, line.size() - sent);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ended("gaugehost stopped reading requests");
        sent += static_cast<std::size_t>(wrote);
    }
}

json HostClient::receive()
{
    for (;;) {
        const char* first = buffer_.data() + begin_;
        const void* newline = std::memchr(first, '\n', end_ - begin_);
        if (newline != nullptr) {
            const char* last = static_cast<const char*>(newline);
            const std::string line(first, last);
            // The line and its newline are consumed before the answer is judged, so after a
            // RequestRefused the next call starts at the next answer.
            begin_ += line.size() + 1;
            // With exceptions off, malformed text gives a discarded value, which fails the
            // is_object test below.
            json answer = json::parse(line, nullptr, false);
            if (!answer.is_object() || !answer.contains("ok"))
                ended("gaugehost answered something that is not the session protocol");
            if (!answer["ok"].get<bool>())
                throw RequestRefused(answer.value("error", std::string("the host refused the request")));
            return answer;
        }
        if (!fill())
            ended("gaugehost ended before it answered");
    }
}

void HostClient::readExactly(std::uint8_t* into, std::size_t bytes)
{
    // Pixels that arrived together with the answer line are taken from the buffer first, and the
    // rest is read directly into the target. With 1000 of 399456 bytes buffered, 398456 are read
    // directly. Buffered bytes beyond the frame stay for receive().
    const std::size_t buffered = std::min(bytes, end_ - begin_);
    std::memcpy(into, buffer_.data() + begin_, buffered);
    begin_ += buffered;
    for (std::size_t got = buffered; got < bytes;) {
        const std::size_t more = readSome(into + got, bytes - got);
        if (more == 0)
            ended("gaugehost ended in the middle of a frame");
        got += more;
    }
}

bool HostClient::fill()
{
    if (begin_ == end_)
        begin_ = end_ = 0;
    // When the buffer's end is reached, the unread bytes move to the front to make room. If they
    // already start there, one unfinished line fills the whole 1 MiB and the session is given up.
    if (end_ == buffer_.size()) {
        if (begin_ == 0)
            ended("gaugehost answered a line longer than the front end reads");
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t got = readSome(buffer_.data() + end_, buffer_.size() - end_);
    end_ += got;
    return got > 0;
}

// A read error is returned as 0, just like the end of the output, so callers have one case to
// handle.
std::size_t HostClient::readSome(void* into, std::size_t most)
{
    for (;;) {
        const ssize_t got = awaitOutput() ? read(fromHost_, into, most) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
}

bool HostClient::awaitOutput()
{
    // A wineserver that the host started may hold the pipe open after the host has
    // gone, so the host's end shows as its exit, not only as the end of the pipe.
    pollfd wait = {fromHost_, POLLIN, 0};
    // Waits in slices of 250 ms and looks for the host's exit between them. Once the exit is seen,
    // poll no longer waits, but output left in the pipe is still reported and read.
    for (;;) {
        if (poll(&wait, 1, pid_ > 0 ? 250 : 0) > 0)
            return true;  // something to read, or the pipe's end: read() says which
        if (pid_ <= 0)
            return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return poll(&wait, 1, 0) > 0;
        }
    }
}

void HostClient::ended(const std::string& what)
{
    // The wait comes first because endReport() needs the final exit status and the host's last
    // message.
    stop(std::chrono::seconds(5));
    throw endReport(what);
}

std::optional<HostEnded> HostClient::endedMeanwhile()
{
    // WNOHANG makes this a check that does not wait for a running host.
    if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_)
        pid_ = -1;
    if (pid_ > 0)
        return std::nullopt;
    return endReport(WIFSIGNALED(status_) ? std::string("gaugehost was killed (") + strsignal(WTERMSIG(status_)) + ")"
                                          : "gaugehost ended");
}

HostEnded HostClient::endReport(const std::string& what)
{
    const std::string line = lastLine(errors_);
    // An exit code of 2 is passed on as 2, while a clean exit or a death by signal becomes 1.
    const int code = WIFEXITED(status_) && WEXITSTATUS(status_) != 0 ? WEXITSTATUS(status_) : 1;
    if (line.rfind("gaugehost: ", 0) == 0)
        return HostEnded(line, code);
    return HostEnded("hsibench: " + what, code);
}
