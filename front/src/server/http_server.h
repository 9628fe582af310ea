// The bench's web server, on Boost.Beast. Every connection is served asynchronously on
// one thread, so a slow or idle client costs a socket and a small buffer, never a
// thread that a real request would wait for. A request must arrive whole (headers and
// body) within a deadline, with a body within a size limit, or its connection ends
// (413 for a body too large). The checks run before the routes and may answer in
// their place, the finish runs on every answer; a route that throws is answered 500
// with a JSON error. A route may answer later, from any thread. A channel is a
// WebSocket path whose followers receive every message broadcast, only the latest one
// when they fall behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/beast/http.hpp>

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

struct HttpLimits {
    std::size_t maxBodyBytes = 1 << 20;
    std::size_t maxHeaderBytes = 16 << 10;
    std::chrono::milliseconds requestDeadline{5000};    // a request's headers and body, or an idle connection
    std::chrono::milliseconds answerDeadline{30000};   // an answer taken by the client
    std::size_t maxConnections = 900;                  // served at once, followers too; more are closed as they come
};

// The answer to a request with a text body (a line, or a JSON document).
HttpResponse textAnswer(http::status status, std::string text, const char* type = "text/plain; charset=utf-8");

class HttpServer {
public:
    using Answer = std::function<void(HttpResponse)>;  // once, from any thread
    using Route = std::function<void(const HttpRequest&, Answer)>;
    using Check = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    using Finish = std::function<void(HttpResponse&)>;

    // Listens on an IP address and port (0: any free one); throws std::runtime_error.
    HttpServer(const std::string& address, unsigned short port, HttpLimits limits);
    ~HttpServer();

    unsigned short port() const;
    void route(http::verb method, const std::string& path, Route route);
    // A WebSocket path; `greeting` gives each new follower its first message.
    void channel(const std::string& path, std::function<std::string()> greeting);
    void middleware(Check check, Finish finish);

    void broadcast(std::string message);  // to every follower; from any thread
    void run();                           // serves until stop()
    void stop();                          // from any thread: answers what it holds, then ends

    struct Impl;  // the connections' shared state, on the server's thread

private:
    std::unique_ptr<Impl> impl_;
};
