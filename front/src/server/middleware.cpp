/*
 * Screens a request before routing and adds protective headers to a response. The check tests
 * Host, Origin, token and POST content type in that order and returns at the first refusal, so
 * later tests can rely on a Host already matched. It keeps nothing between requests: the rule is
 * only read, and the browser's cookie is what remembers an admitted visitor. The finishing step is
 * separate and uses no rule.
 */
#include "server/middleware.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace {

HttpResponse refusal(http::status status, const std::string& text)
{
    return textAnswer(status, text + "\n");
}

std::string lowered(std::string_view text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 can be.
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

// The result is a view into the caller's text, so it must not outlive it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// application/json, with at most a charset of UTF-8 after it; nothing that only starts so.
bool isJsonType(std::string_view type)
{
    // Without a semicolon, npos as the length takes the whole text. With "application/json;
    // charset=utf-8" the split is at 16. A bare trailing semicolon leaves an empty parameter and
    // is refused, as is a second parameter.
    const std::size_t semicolon = type.find(';');
    if (lowered(trimmed(type.substr(0, semicolon))) != "application/json")
        return false;
    return semicolon == std::string_view::npos || lowered(trimmed(type.substr(semicolon + 1))) == "charset=utf-8";
}

}  // namespace

std::string newAccessToken()
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[32];
    // A short read also fails here, so no token is built from partly filled bytes.
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        throw std::runtime_error("cannot read /dev/urandom for an access token");
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: byte 167 gives 10 and 7, so "a7".
        token.push_back(digits[byte >> 4]);
        token.push_back(digits[byte & 15]);
    }
    return token;
}

bool sameSecret(std::string_view given, std::string_view secret)
{
    // Starting from the length mismatch refuses a longer text that begins with the secret, which
    // the loop alone would pass.
    unsigned char differs = given.size() != secret.size();
    for (std::size_t i = 0; i < secret.size(); ++i)
        differs |= static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : 0));
    return differs == 0;
}

bool Middleware::hasToken(const HttpRequest& request) const
{
    const auto [first, last] = request.equal_range(http::field::cookie);
    for (auto header = first; header != last; ++header) {
        std::string_view cookies(header->value().data(), header->value().size());
        while (!cookies.empty()) {
            const std::size_t end = std::min(cookies.find(';'), cookies.size());
            const std::string_view cookie = trimmed(cookies.substr(0, end));
            // The last cookie has no semicolon, so end + 1 would pass the end of the view. For
            // "a=1; b=2" the first pass removes 4 of 8 characters, the second min(5, 4) = 4, which
            // ends the loop.
            cookies.remove_prefix(std::min(end + 1, cookies.size()));
            const std::size_t equals = cookie.find('=');
            // A cookie of the right name but wrong value does not stop the search; a later one may
            // still match.
            if (equals != std::string_view::npos && cookie.substr(0, equals) == rule_.cookie &&
                sameSecret(cookie.substr(equals + 1), rule_.token))
                return true;
        }
    }
    return false;
}

std::optional<HttpResponse> Middleware::check(const HttpRequest& request) const
{
    // Only requests addressed to the bench: no other name reaches it, so a page
    // elsewhere cannot use it through a name of its own that points here.
    if (request.count(http::field::host) != 1)
        return refusal(http::status::bad_request, "a request must have exactly one Host header");
    const std::string host(request[http::field::host]);
    // The comparison is exact, port and letter case included. The list needs at least one entry,
    // because the refusal quotes the first.
    if (std::find(rule_.hosts.begin(), rule_.hosts.end(), host) == rule_.hosts.end())
        return refusal(http::status::forbidden, "this bench answers only requests for " + rule_.hosts.front());
    // A missing Origin passes, since browsers omit it on ordinary navigation. One that is present
    // must match this request's own Host, not just another entry in the list.
    if (request.count(http::field::origin) > 1 ||
        (request.count(http::field::origin) == 1 && request[http::field::origin] != "http://" + host))
        return refusal(http::status::forbidden, "this bench answers only its own page");
    if (!rule_.token.empty() && !hasToken(request)) {
        // The first visit brings the token in the address; a cookie keeps it from then on,
        // and the address without it takes its place in the browser.
        const std::string_view target(request.target().data(), request.target().size());
        constexpr std::string_view Visit = "/?token=";
        // The token must be the whole rest of the target, so an extra parameter after it is
        // refused.
        if (request.method() == http::verb::get && target.substr(0, Visit.size()) == Visit &&
            sameSecret(target.substr(Visit.size()), rule_.token)) {
            HttpResponse welcome = textAnswer(http::status::see_other, "the bench is at /\n");
            welcome.set(http::field::location, "/");
            welcome.set(http::field::set_cookie, rule_.cookie + "=" + rule_.token + "; Path=/; HttpOnly; SameSite=Strict");
            return welcome;
        }
        return refusal(http::status::forbidden, "this bench needs its access token: open the address it printed");
    }
    // HTML forms cannot send this type, so a plain form post stops here. An empty POST needs the
    // header too.
    if (request.method() == http::verb::post &&
        (request.count(http::field::content_type) != 1 || !isJsonType(std::string(request[http::field::content_type]))))
        return refusal(http::status::unsupported_media_type, "send JSON (Content-Type: application/json)");
    return std::nullopt;
}

void Middleware::finish(HttpResponse& response)
{
    // Setting replaces a header of the same name that the response already carries.
    response.set(http::field::cache_control, "no-store");
    response.set("X-Frame-Options", "DENY");
    response.set("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
    response.set("X-Content-Type-Options", "nosniff");
}
