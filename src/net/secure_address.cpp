/*
 * Decides whether an address is https, or http aimed at this machine's loopback, by parsing it
 * with libcurl's URL API and checking the scheme and host it yields.
 */
#include "net/secure_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "net/curl_easy.h"

namespace clipmill::net {

namespace {

using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

std::string urlPart(const CurlUrl& url, CURLUPart what) {
    char* text = nullptr;
    // Gives "" when the part is absent or cannot be read; curl's copy is freed once it has been
    // copied.
    if (curl_url_get(url.get(), what, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string part = text;
    curl_free(text);
    return part;
}

std::string asciiLower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isLoopbackHost(std::string host) {
    host = asciiLower(host);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    // Brackets around an IPv6 host, as in "[::1]", are removed before it is parsed.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

// The address is read by the same parser the transfers use, so the host judged here is the
// host they would reach.
bool isHttpsOrLocalHttp(const std::string& url) {
    ensureCurlGlobalInit();
    CurlUrl parsed(curl_url());
    // An address curl rejects is never accepted.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    const std::string scheme = asciiLower(urlPart(parsed, CURLUPART_SCHEME));
    if (scheme == "https") return true;
    return scheme == "http" && isLoopbackHost(urlPart(parsed, CURLUPART_HOST));
}

}  // namespace clipmill::net
