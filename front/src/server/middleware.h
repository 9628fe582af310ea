// The bench's checks on every request, apart from its routes: who may ask (the Host
// that the bench serves under, only its own page as the Origin, the access token where
// one is asked for) and what may be sent (one Host header, a JSON body of exactly that
// type); and the headers that every answer carries (no framing, no other sources, no
// sniffing, no caching).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http_server.h"

struct AccessRule {
    std::vector<std::string> hosts;  // the Host values answered ("127.0.0.1:8417")
    std::string token;               // asked for unless empty
    std::string cookie;              // the cookie that keeps it after the first visit
};

// A new access token: 32 random bytes from the system, as 64 hexadecimal digits.
std::string newAccessToken();

// Whether a given text is the secret, in a time that does not depend on where they differ.
bool sameSecret(std::string_view given, std::string_view secret);

class Middleware {
public:
    explicit Middleware(AccessRule rule) : rule_(std::move(rule)) {}

    // An answer in the routes' place (403, 400, 415, or the first visit's redirect
    // that sets the token's cookie); nothing when the request may go on.
    std::optional<HttpResponse> check(const HttpRequest& request) const;
    static void finish(HttpResponse& response);

private:
    bool hasToken(const HttpRequest& request) const;

    AccessRule rule_;
};
