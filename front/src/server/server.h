// hsibench serve: the live bench. One gaugehost session behind a web server that answers
// only requests addressed to its own address and port (on 127.0.0.1 unless told
// otherwise, and then only with the access token it prints), with the page, its
// endpoints and a push channel that keeps every open page on one state (README,
// "The live bench"). Returns the process's exit code.
#pragma once

#include <optional>
#include <string>

#include "client/host_client.h"

struct ServeOptions {
    int port = 8417;                    // 0: any free one
    std::string scenarioFolder;
    std::optional<std::string> listen;  // an IP address other than the default loopback one
    std::optional<std::string> feed;    // SOURCE of a feed (feed.h)
    std::string navdata;                // the navaid file; empty: the installed one
    std::string flightGearProtocol;     // our protocol file, for the fgfs option printed
};

int serveBench(const HostLaunch& launch, const ServeOptions& options);
