// A feed: a running simulator's state, pushed to the bench line by line (JSON lines,
// see feed_line.h) over UDP or on standard input, and published into the state
// store at most at the page's frame rate: samples that come faster are merged, the
// newest value of each variable kept, so a flood costs no memory. A feed that sends
// nothing for more than a second is stale: the instrument then shows what it shows
// with its receiver off (the NAV and GS flags, the miles flag); the next sample
// brings it back. Its own threads read and publish; the destructor ends them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "feeds/feed_line.h"
#include "flights/navaid_file.h"
#include "state/state_store.h"

// SOURCE of --feed: "flightgear[:PORT]" (its generic protocol, with the protocol file
// we ship, over UDP), "udp:[ADDRESS:]PORT" (JSON lines, on 127.0.0.1 unless an
// address is given), or "stdin".
struct FeedSource {
    enum class Kind { FlightGear, Udp, Stdin };
    Kind kind = Kind::Stdin;
    std::string address = "127.0.0.1";
    int port = 0;

    // A std::runtime_error of one line for a SOURCE that is none of these.
    static FeedSource parse(const std::string& text);
};

constexpr int FlightGearFeedPort = 5417;

class Feed {
public:
    static constexpr auto FrameInterval = std::chrono::microseconds(1'000'000 / 60);
    static constexpr auto StaleAfter = std::chrono::seconds(1);

    // Opens the source (a std::runtime_error of one line when it cannot) and starts.
    Feed(const FeedSource& source, StateStore& store, NavaidFile& navaids);
    ~Feed();
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // The UDP port it listens on (the one chosen for port 0).
    int port() const { return port_; }
    // The fgfs option that sends FlightGear's state to this feed with our protocol file.
    std::string flightGearOption(const std::string& protocolFile) const;

private:
    void readOn();
    void take(std::string_view line, bool overlong = false);
    void publishOn();

    StateStore& store_;
    FeedLineReader lines_;
    int fd_ = -1;
    bool ownsFd_ = false;
    int port_ = 0;

    std::mutex mutex_;  // what follows, between the reader and the publisher
    std::condition_variable wake_;
    bool stopping_ = false;
    nlohmann::json pending_ = nlohmann::json::object();  // merged samples not yet published
    nlohmann::json powered_ = nlohmann::json::object();  // the signals as they were before the feed went stale
    FeedStatus status_;
    std::chrono::steady_clock::time_point started_, windowStart_;
    std::uint64_t windowCount_ = 0;

    std::thread reader_, publisher_;
};
