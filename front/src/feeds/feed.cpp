/*
 * Turns the text of --feed into an open descriptor and moves what arrives there into the state
 * store on two threads. The reader cuts the bytes into lines, has each parsed and merges its
 * values into the pending object; the publisher takes that object out, or sends a bare status or a
 * loss of power instead. One mutex covers what the two share and is released while the store is
 * published to. The constructor publishes a first status before either thread starts, and the
 * destructor joins both before it closes a socket.
 */
#include "feeds/feed.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>


using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t MaxLine = 65536;  // a longer line is malformed, and not kept

int portNumber(const std::string& text, const std::string& source)
{
    char* end = nullptr;
    const long port = text.empty() ? -1 : std::strtol(text.c_str(), &end, 10);
    // An empty text gets -1, which ends this test before the null end is read. Text after the
    // digits is refused as well: "54x" leaves end at the x.
    if (port < 0 || port > 65535 || *end != '\0')
        throw std::runtime_error("--feed " + source + ": the port must be a whole number from 0 to 65535");
    return static_cast<int>(port);
}

}  // namespace

FeedSource FeedSource::parse(const std::string& text)
{
    FeedSource source;
    if (text == "stdin" || text == "-")
        return source;
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (kind == "flightgear") {
        source.kind = Kind::FlightGear;
        // Plain "flightgear" takes the default port, but "flightgear:" leaves an empty rest, which
        // portNumber refuses.
        source.port = colon == std::string::npos ? FlightGearFeedPort : portNumber(rest, text);
        return source;
    }
    if (kind == "udp" && colon != std::string::npos) {
        source.kind = Kind::Udp;
        const std::size_t last = rest.rfind(':');
        if (last != std::string::npos)
            source.address = rest.substr(0, last);
        source.port = portNumber(rest.substr(last == std::string::npos ? 0 : last + 1), text);
        in_addr ignored{};
        if (inet_pton(AF_INET, source.address.c_str(), &ignored) != 1)
            throw std::runtime_error("--feed " + text + ": \"" + source.address + "\" is not an IPv4 address");
        return source;
    }
    throw std::runtime_error("--feed " + text + ": give flightgear[:PORT], udp:[ADDRESS:]PORT or stdin");
}

Feed::Feed(const FeedSource& source, StateStore& store, NavaidFile& navaids) : store_(store), lines_(navaids)
{
    if (source.kind == FeedSource::Kind::Stdin) {
        fd_ = STDIN_FILENO;
        status_.name = "JSON lines on standard input";
    } else {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // A socket is read with recv and closed by this object; standard input is read with read
        // and left open.
        ownsFd_ = fd_ >= 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(source.port));
        inet_pton(AF_INET, source.address.c_str(), &address.sin_addr);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // The reason is taken before close, which may change errno. The close belongs here
            // because no destructor runs for a constructor that throws.
            const std::string why = errno == EADDRINUSE ? "the port is taken" : std::strerror(errno);
            if (ownsFd_)
                close(fd_);
            throw std::runtime_error("--feed: cannot listen on UDP " + source.address + " port " +
                                     std::to_string(source.port) + ": " + why);
        }
        // With port 0 the system picks one, so the bound port is asked back for the status name
        // and for flightGearOption.
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        status_.name = std::string(source.kind == FeedSource::Kind::FlightGear ? "FlightGear" : "JSON lines") +
                       " on UDP " + source.address + ":" + std::to_string(port_);
    }
    // Silence is counted from here until the first sample, so a feed that never sends also goes
    // stale.
    started_ = windowStart_ = Clock::now();
    store_.publishFeed(json::object(), status_);
    reader_ = std::thread([this] { readOn(); });
    publisher_ = std::thread([this] { publishOn(); });
}

Feed::~Feed()
{
    {
        // Set under the mutex, so the publisher cannot test the flag and then sleep through the
        // wake-up. The reader is not woken; it sees the flag after its poll, which lasts at most
        // 100 ms.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    reader_.join();
    publisher_.join();
    if (ownsFd_)
        close(fd_);
}

std::string Feed::flightGearOption(const std::string& protocolFile) const
{
    // FlightGear looks for a protocol by name in its data folder's Protocol folder; a
    // name that walks out of it reaches ours, so nothing is written into its data.
    const char* root = std::getenv("FG_ROOT");
    const std::filesystem::path protocols =
        std::filesystem::path(root != nullptr && *root != '\0' ? root : "/usr/share/games/flightgear") / "Protocol";
    std::filesystem::path ours = std::filesystem::absolute(protocolFile);
    // FlightGear adds .xml to the name itself. With the default root, /opt/hsi/feed.xml becomes
    // ../../../../../opt/hsi/feed.
    ours.replace_extension();
    return "--generic=socket,out,60,127.0.0.1," + std::to_string(port_) + ",udp," +
           ours.lexically_relative(protocols).string();
}

// Reads datagrams (each one line or several) or standard input, line by line, until
// the feed stops; standard input's end leaves the feed silent.
void Feed::readOn()
{
    // A UDP payload over IPv4 is at most 65507 bytes, so a datagram fits whole in one read.
    std::string buffer(MaxLine, '\0'), partial;
    bool overlong = false;
    pollfd wait{fd_, POLLIN, 0};
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        if (poll(&wait, 1, 100) <= 0)
            continue;
        const ssize_t got = ownsFd_ ? recv(fd_, buffer.data(), buffer.size(), 0) : read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            if (!ownsFd_ && got == 0)
                return;
            continue;
        }
        std::string_view data(buffer.data(), static_cast<std::size_t>(got));
        if (ownsFd_) {  // a datagram ends its last line
            for (std::size_t start = 0; start < data.size();) {
                const std::size_t end = std::min(data.find('\n', start), data.size());
                take(data.substr(start, end - start));
                start = end + 1;
            }
            continue;
        }
        for (std::size_t end; (end = data.find('\n')) != std::string_view::npos; data.remove_prefix(end + 1)) {
            // A line may span several reads, with its beginning kept in partial. One that is too
            // long is reported once, when its newline arrives.
            if (overlong || partial.size() + end > MaxLine)
                take({}, true);
            else if (partial.empty())
                take(data.substr(0, end));
            else
                take((partial += data.substr(0, end)));
            partial.clear();
            overlong = false;
        }
        // What follows the last newline waits for the next read. Once it would pass MaxLine it is
        // dropped, and overlong discards the rest up to the next newline, so partial stays
        // bounded.
        if (partial.size() + data.size() > MaxLine) {
            overlong = true;
            partial.clear();
        } else if (!overlong) {
            partial += data;
        }
    }
}

// Runs on the reader thread alone, so lines_ needs no lock, and parsing is done before the mutex
// is taken so that it does not hold up the publisher.
void Feed::take(std::string_view line, bool overlong)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.empty() && !overlong)
        return;  // an empty line says nothing
    std::map<std::string, double> values;
    std::string error;
    try {
        if (overlong)
            throw FeedLineError("longer than " + std::to_string(MaxLine) + " bytes");
        values = lines_.read(line);
    } catch (const FeedLineError& refused) {
        error = refused.what();
    }
    std::lock_guard lock(mutex_);
    // A refused line leaves lastSample as it was, so a feed that sends nothing but malformed lines
    // still goes stale.
    if (!error.empty()) {
        ++status_.malformed;
        status_.lastError = error;
    } else {
        for (const auto& [name, value] : values)
            pending_[name] = value;
        ++status_.received;
        ++windowCount_;
        status_.lastSample = Clock::now();
    }
    wake_.notify_all();
}

// Publishes the merged samples at most once a frame, the feed's status once a second
// while nothing else is published, and the receiver's loss of power when it falls silent.
void Feed::publishOn()
{
    const json unpowered = {{"nav", 0}, {"gs", 0}, {"distance", -1}};
    Clock::time_point lastPublished{}, lastStatus = Clock::now();
    std::uint64_t malformedShown = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        if (now - windowStart_ >= std::chrono::seconds(1)) {
            // Divides by the window's true length, which may be over a second: 90 samples in 1.5
            // seconds give a rate of 60.
            status_.rate = windowCount_ / std::chrono::duration<double>(now - windowStart_).count();
            windowStart_ = now;
            windowCount_ = 0;
        }
        json publish;
        if (!pending_.empty() && now - lastPublished >= FrameInterval) {
            publish = json::object();
            if (status_.stale) {  // back: the signals as they were, under what the sample says
                publish = powered_;
                status_.stale = false;
            }
            publish.update(pending_);
            pending_ = json::object();
        } else if (!status_.stale && now - std::max(status_.lastSample, started_) > StaleAfter) {
            // Lets this branch run once per silence. A second pass would save the unpowered values
            // as powered_, and the next sample would then bring back the flags instead of the
            // signals.
            status_.stale = true;
            const StateSnapshot held = store_.snapshot();
            powered_ = json::object();
            for (const auto& [name, value] : unpowered.items()) {
                if (held.variables.contains(name))
                    powered_[name] = held.variables[name];
            }
            publish = unpowered;
        } else if (now - lastStatus >= std::chrono::seconds(1) ||
                   (status_.malformed != malformedShown && now - lastPublished >= FrameInterval)) {
            publish = json::object();  // the rate, the age, the lines refused
        }
        // Null means no branch had anything to send; an empty object still carries the status.
        if (!publish.is_null()) {
            const FeedStatus status = status_;
            malformedShown = status_.malformed;
            lastPublished = lastStatus = now;
            // The reader can go on merging while the store works on the copies. The continue then
            // looks at what came in meanwhile before any sleep.
            lock.unlock();
            store_.publishFeed(publish, status);
            lock.lock();
            continue;
        }
        const bool waiting = !pending_.empty() || status_.malformed != malformedShown;
        // With something waiting, sleeps only to the next frame: after a publish at 0 ms, a sample
        // at 5 ms goes out at about 16.7 ms. Otherwise 100 ms bounds how late a silence is
        // noticed.
        const Clock::time_point due = waiting ? lastPublished + FrameInterval : now + std::chrono::milliseconds(100);
        wake_.wait_until(lock, due);
    }
}
