#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

HttpResponse textAnswer(http::status status, std::string text, const char* type)
{
    HttpResponse response(status, 11);
    response.set(http::field::content_type, type);
    response.body() = std::move(text);
    return response;
}

namespace {

class Connection;
class Follower;

std::string sizeText(std::size_t bytes)
{
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

struct HttpServer::Impl {
    // The connections' list outlives `io`: an answer still queued when the server
    // stops holds its connection, which unlists itself as `io` drops it.
    std::list<Connection*> connections;        // oldest first; each ends itself, listed to be closed
    std::size_t evicted = 0;                   // of them, those closed to make room, on their way out
    std::set<std::shared_ptr<Follower>> followers;  // emptied before `io` goes
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer pause{io};
    HttpLimits limits;
    std::map<std::pair<http::verb, std::string>, Route> routes;
    std::map<std::string, std::function<std::string()>> channels;
    Check check;
    Finish finish;
    bool stopping = false;  // on the server's thread, as are the connections and followers

    ~Impl() { followers.clear(); }

    void accept();
    void serve(Connection& connection, HttpRequest request);
    HttpResponse finished(HttpResponse response) const
    {
        if (finish)
            finish(response);
        return response;
    }
};

namespace {

// A follower of a channel: it sends what is broadcast, holding only the latest message
// while one is on its way, and reads (and drops) what the page sends, so that a close
// or a dead peer is seen.
class Follower : public std::enable_shared_from_this<Follower> {
public:
    Follower(HttpServer::Impl& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {}

    void start(const HttpRequest& request, std::string greeting)
    {
        socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        socket_.read_message_max(4096);
        socket_.async_accept(request, [self = shared_from_this(), greeting = std::move(greeting)](beast::error_code error) {
            if (error || self->server_.stopping)
                return;
            self->server_.followers.insert(self);
            self->send(greeting);
            self->readOn();
        });
    }

    void send(std::string message)
    {
        pending_ = std::move(message);
        hasPending_ = true;
        if (!writing_)
            writeNext();
    }

    void close()
    {
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().close(ignored);
    }

private:
    void writeNext()
    {
        writing_ = true;
        hasPending_ = false;
        sending_ = std::move(pending_);
        socket_.text(true);
        socket_.async_write(asio::buffer(sending_), [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->writing_ = false;
            if (error)
                return self->leave();
            if (self->hasPending_)
                self->writeNext();
        });
    }

    void readOn()
    {
        socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return self->leave();
            self->incoming_.clear();
            self->readOn();
        });
    }

    void leave() { server_.followers.erase(shared_from_this()); }

    HttpServer::Impl& server_;
    websocket::stream<beast::tcp_stream> socket_;
    beast::flat_buffer incoming_;
    std::string pending_, sending_;
    bool hasPending_ = false, writing_ = false;
};

// One client's connection: requests read one at a time, each within the deadline and
// the limits, each answered before the next is read.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServer::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket))
    {
        listed_ = server_.connections.insert(server_.connections.end(), this);
    }
    ~Connection()
    {
        server_.connections.erase(listed_);
        if (evicted_)
            --server_.evicted;
    }

    void readRequest()
    {
        parser_.emplace();
        parser_->body_limit(server_.limits.maxBodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHeaderBytes));
        stream_.expires_after(server_.limits.requestDeadline);
        reading_ = true;
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->reading_ = false;
            self->onRead(error);
        });
    }

    // Sends an answer (on the server's thread), then reads the next request unless the
    // connection is to end.
    void write(HttpResponse response, bool keepAlive)
    {
        response_ = std::move(response);
        response_.keep_alive(keepAlive && !server_.stopping);
        response_.prepare_payload();
        stream_.expires_after(server_.limits.answerDeadline);
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error || !self->response_.keep_alive())
                return self->end();
            self->readRequest();
        });
    }

    // Where the connection goes when it becomes a channel's follower.
    tcp::socket takeSocket() { return stream_.release_socket(); }

    void closeIfIdle()
    {
        if (reading_)
            stream_.cancel();  // the read ends, and with it the connection
    }

    // Closes the connection to make room, if it waits for a request (or the rest of
    // one); whether it did. It counts as gone from now on.
    bool evict()
    {
        if (!reading_ || evicted_)
            return false;
        evicted_ = true;
        ++server_.evicted;
        stream_.cancel();
        return true;
    }

private:
    void onRead(beast::error_code error)
    {
        if (error == http::error::body_limit || error == http::error::header_limit) {
            const bool body = error == http::error::body_limit;
            HttpResponse refused = textAnswer(body ? http::status::payload_too_large
                                                   : http::status::request_header_fields_too_large,
                                              body ? "the request's body is larger than " +
                                                         sizeText(server_.limits.maxBodyBytes) + "\n"
                                                   : std::string("the request's headers are too large\n"));
            return write(server_.finished(std::move(refused)), false);  // the rest is not read
        }
        if (error) {  // the client's end, the deadline, or bytes that are no HTTP
            if (error != http::error::end_of_stream && error != beast::error::timeout &&
                error != asio::error::operation_aborted && buffer_.size() > 0) {
                HttpResponse refused = textAnswer(http::status::bad_request, "that is not an HTTP request\n");
                return write(server_.finished(std::move(refused)), false);
            }
            return end();
        }
        stream_.expires_never();  // the route takes the time it needs
        server_.serve(*this, parser_->release());
    }

    // Ends the connection: no more is sent, and what the client still sends (the rest
    // of a body refused) is read and dropped for a moment, so that closing with it
    // unread does not reset the connection before the client has read the answer.
    void end()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(1));
        drain();
    }

    void drain()
    {
        stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error)
                return self->stream_.close();
            self->drain();
        });
    }

    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpResponse response_;
    bool reading_ = false, evicted_ = false;
    char scratch_[16384];
    std::list<Connection*>::iterator listed_;
};

}  // namespace

void HttpServer::Impl::accept()
{
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (!acceptor.is_open())
            return;
        if (error) {  // out of descriptors, say: a moment's pause rather than a busy loop
            pause.expires_after(std::chrono::milliseconds(50));
            pause.async_wait([this](beast::error_code) { accept(); });
            return;
        }
        // When all are taken, the oldest that still waits for its request makes room: a
        // client that holds connections half-open cannot keep a new one out.
        auto served = [this] { return connections.size() - evicted + followers.size(); };
        if (served() >= limits.maxConnections) {
            for (Connection* connection : connections) {
                if (connection->evict())
                    break;
            }
        }
        if (served() < limits.maxConnections) {  // otherwise the socket closes here
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);  // an answer goes out at once
            std::make_shared<Connection>(*this, std::move(socket))->readRequest();
        }
        accept();
    });
}

void HttpServer::Impl::serve(Connection& connection, HttpRequest request)
{
    std::shared_ptr<Connection> self = connection.shared_from_this();
    const bool keepAlive = request.keep_alive();
    if (stopping)
        return connection.write(finished(textAnswer(http::status::service_unavailable, "the bench has stopped\n")), false);
    if (check) {
        if (std::optional<HttpResponse> refused = check(request))
            return connection.write(finished(std::move(*refused)), keepAlive);
    }
    const std::string path(request.target().substr(0, request.target().find('?')));
    if (websocket::is_upgrade(request)) {
        const auto channel = channels.find(path);
        if (channel == channels.end())
            return connection.write(finished(textAnswer(http::status::not_found, "no such channel\n")), false);
        std::make_shared<Follower>(*this, connection.takeSocket())->start(request, channel->second());
        return;
    }
    const auto route = routes.find({request.method(), path});
    if (route == routes.end()) {
        const bool known = std::any_of(routes.begin(), routes.end(), [&](const auto& entry) { return entry.first.second == path; });
        return connection.write(finished(textAnswer(known ? http::status::method_not_allowed : http::status::not_found,
                                                    known ? "not with this method\n" : "no such page\n")),
                                keepAlive);
    }
    // The route copies what it needs of the request: the answer may come later.
    Answer answer = [this, self, keepAlive](HttpResponse response) {
        asio::post(io, [this, self, keepAlive, response = std::move(response)]() mutable {
            self->write(finished(std::move(response)), keepAlive);
        });
    };
    try {
        route->second(request, answer);
    } catch (const std::exception& error) {
        answer(textAnswer(http::status::internal_server_error, nlohmann::json({{"error", error.what()}}).dump() + "\n",
                          "application/json"));
    }
}

HttpServer::HttpServer(const std::string& address, unsigned short port, HttpLimits limits) : impl_(new Impl)
{
    impl_->limits = limits;
    beast::error_code error;
    const asio::ip::address ip = asio::ip::make_address(address, error);
    if (error)
        throw std::runtime_error("\"" + address + "\" is not an IP address");
    const tcp::endpoint endpoint(ip, port);
    impl_->acceptor.open(endpoint.protocol(), error);
    if (!error)
        impl_->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        impl_->acceptor.bind(endpoint, error);
    if (!error)
        impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port) + ": " +
                                 (error == asio::error::address_in_use ? "the port is taken" : error.message()));
}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::port() const
{
    return impl_->acceptor.local_endpoint().port();
}

void HttpServer::route(http::verb method, const std::string& path, Route route)
{
    impl_->routes[{method, path}] = std::move(route);
}

void HttpServer::channel(const std::string& path, std::function<std::string()> greeting)
{
    impl_->channels[path] = std::move(greeting);
}

void HttpServer::middleware(Check check, Finish finish)
{
    impl_->check = std::move(check);
    impl_->finish = std::move(finish);
}

void HttpServer::broadcast(std::string message)
{
    asio::post(impl_->io, [this, message = std::move(message)] {
        for (const std::shared_ptr<Follower>& follower : impl_->followers)
            follower->send(message);
    });
}

void HttpServer::run()
{
    impl_->accept();
    impl_->io.run();
}

void HttpServer::stop()
{
    asio::post(impl_->io, [this] {
        Impl& server = *impl_;
        server.stopping = true;
        beast::error_code ignored;
        server.acceptor.close(ignored);
        for (const std::shared_ptr<Follower>& follower : server.followers)
            follower->close();
        server.followers.clear();
        for (Connection* connection : std::list<Connection*>(server.connections))
            connection->closeIfIdle();
    });
}
