// The request operations against a real server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "fixtures/loopback_http_server.h"
#include "fixtures/practice_http_server.h"
#include "fixtures/temp_dir.h"
#include "net/http_client.h"
#include "platform/child_process.h"
#include "support/gbk.h"

namespace clipmill::net {
namespace {

using clipmill::testing::PracticeHttpServer;
using clipmill::testing::Route;
using std::chrono::seconds;
using SteadyClock = std::chrono::steady_clock;

// One mebibyte, 1024 × 1024 = 1,048,576 bytes. The memory-cap test serves 64 of them plus one
// byte, and the helper that writes to closed peers uploads 32.
constexpr std::int64_t kMiB = 1024 * 1024;

// A TCP listener on loopback that closes every connection the moment it accepts it, and
// counts them: a peer that goes away at once, or an address that must never be contacted.
class ClosingListener {
public:
    ClosingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failing step throws, so a listener that finishes construction has a bound, listening
        // socket. The backlog of 16 lets connections queue while the thread is between polls.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { acceptAndClose(); });
    }
    // Sets stopped_ before joining, and closes the socket only after the join. The accept loop
    // rechecks the flag every 50 ms, so the join returns within about one slice, and the
    // descriptor is never closed while the thread may still poll or accept on it.
    ~ClosingListener() {
        stopped_ = true;
        thread_.join();
        ::close(fd_);
    }
    ClosingListener(const ClosingListener&) = delete;
    ClosingListener& operator=(const ClosingListener&) = delete;

    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The number of connections taken so far. A test reads it after its requests to show that
    // nothing ever reached this port.
    int accepted() const { return accepted_; }

private:
    // Each poll waits at most 50 ms so the stop flag is rechecked. A timeout, poll error or failed
    // accept just loops again. Each accepted connection is counted and closed without reading, so
    // the client sees its peer vanish.
    void acceptAndClose() {
        while (!stopped_) {
            pollfd waiting{fd_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            ++accepted_;
            ::close(connection);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it on the test thread while the accept thread reads it.
    std::atomic<bool> stopped_{false};
    // Written by the accept thread and read by the test through accepted().
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Each test gets its own PracticeHttpServer. get() fills in only the URL, so method, headers,
// cookies, limits and timeouts keep HttpRequest's defaults.
class HttpClient : public ::testing::Test {
protected:
    HttpRequest get(const std::string& path) const {
        HttpRequest request;
        request.url = server.url(path);
        return request;
    }
    PracticeHttpServer server;
};

// The text operation adds its own default headers and passes on the caller's X-Token. A Connection
// line from the caller is not sent, and a line with no colon is dropped.
TEST_F(HttpClient, RequestTextSendsItsDefaultHeadersAndNoKeepAlive) {
    server.route("/h", {.contentType = "text/plain", .body = "ok"});
    HttpRequest request = get("/h");
    request.extraHeaders = "connection: keep-alive\r\nx-token: 7\r\nno colon line";
    const HttpResponse response = requestText(request);
    EXPECT_EQ(response.statusText, "200 OK");
    EXPECT_EQ(response.bodyText, "ok");
    const auto seen = server.requestsTo("/h").at(0);
    EXPECT_EQ(seen.header("User-Agent"), "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
    EXPECT_EQ(seen.header("Accept"), "text/html, application/xhtml+xml, */*");
    EXPECT_EQ(seen.header("Accept-Encoding"), "gbk, GB2312");
    EXPECT_EQ(seen.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(seen.header("Cache-Control"), "no-cache");
    EXPECT_EQ(seen.header("X-Token"), "7");
    EXPECT_FALSE(seen.has("Connection"));
    // rfind from position 0 only tests the prefix. The raw header text must begin with the status
    // line.
    EXPECT_EQ(response.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// Method 9 is outside the verb table, so GET is sent. Cookie text given with its own "Cookie:"
// prefix reaches the server as the bare pairs. The bytes operation sends the URL itself as Referer
// and keeps the caller's Connection: close.
TEST_F(HttpClient, RequestBytesSendsItsDefaultHeadersCookiesAndMethod) {
    server.route("/b", {.body = "payload"});
    HttpRequest request = get("/b");
    request.method = 9;  // not a method: GET
    request.cookies = "Cookie: sid=1; lang=zh";
    request.extraHeaders = "Connection: close";
    const HttpResponse response = requestBytes(request);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.bodyBytes, "payload");
    const auto seen = server.requestsTo("/b").at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.header("Referer"), server.url("/b"));
    EXPECT_EQ(seen.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_EQ(seen.header("Cookie"), "sid=1; lang=zh");
    EXPECT_EQ(seen.header("Connection"), "close");
}

// Method 1 is POST for both operations. The count of 2 at the end shows that both requests
// arrived, so the loop checked two requests rather than none.
TEST_F(HttpClient, PostCarriesItsBodyAndTheFormContentType) {
    server.route("/p", {.body = "done"});
    HttpRequest request = get("/p");
    request.method = 1;
    request.bodyText = "a=1&b=2";
    for (auto operation : {&requestBytes, &requestText}) operation(request);
    for (const auto& seen : server.requestsTo("/p")) {
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.body, "a=1&b=2");
        EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(server.requestsTo("/p").size(), 2u);
}

// The response's Set-Cookie pairs come first (b=3, d=4). c=deleted removes c, and the request's
// a=1 is kept while its b=2 gives way to b=3. With mergeCookies off, only the response pairs
// return, deleted ones included. Request 1, the first requestText call, still sent the caller's
// cookie text unchanged.
TEST_F(HttpClient, ResponseCookiesAreMergedWithTheRequests) {
    server.route("/c", {.headers = {{"Set-Cookie", "b=3; path=/"}, {"Set-Cookie", "c=deleted"}, {"Set-Cookie", "d=4"}},
                        .body = "x"});
    HttpRequest request = get("/c");
    request.cookies = "a=1; b=2";
    EXPECT_EQ(requestBytes(request).cookies, "b=3; d=4; a=1");
    EXPECT_EQ(requestText(request).cookies, "b=3; d=4; a=1");
    request.mergeCookies = false;
    EXPECT_EQ(requestText(request).cookies, "b=3; c=deleted; d=4");
    EXPECT_EQ(server.requestsTo("/c").at(1).header("Cookie"), "a=1; b=2");
}

// bodyBytes always holds the bytes as served. bodyText is GBK turned into UTF-8 unless a meta
// charset says UTF-8, in which case it is passed through. A gb2312 declaration, even with its
// stray quote, still decodes, and a zero byte ends bodyText: "ab\0cd" gives "ab" while bodyBytes
// keeps all five bytes.
TEST_F(HttpClient, BodyTextIsDecodedByItsMetaCharsetElseReadAsGbk) {
    const std::string chinese = "中文标题";
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    } cases[] = {
        {"GBK without a declaration", utf8ToGbk(chinese), chinese},
        {"UTF-8 declared", "<html><meta charset=utf-8>" + chinese, "<html><meta charset=utf-8>" + chinese},
        {"GB2312 declared in http-equiv",
         utf8ToGbk("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=\"gb2312\">" + chinese),
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=\"gb2312\">" + chinese},
        {"cut at a zero byte", std::string("ab\0cd", 5), "ab"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own path, /t0, /t1 and so on, so routes from earlier cases are not
        // reused.
        const std::string path = "/t" + std::to_string(n++);
        server.route(path, {.contentType = "text/html", .body = c.body});
        const HttpResponse response = requestText(get(path));
        EXPECT_EQ(response.bodyText, c.text) << c.what;
        EXPECT_EQ(response.bodyBytes, c.body) << c.what;
    }
}

// Both operations return the body already unpacked from the server's gzip encoding.
TEST_F(HttpClient, CompressedBodiesArriveDecoded) {
    server.route("/z", {.contentType = "text/plain", .body = "compressed text", .gzip = true});
    EXPECT_EQ(requestBytes(get("/z")).bodyBytes, "compressed text");
    EXPECT_EQ(requestText(get("/z")).bodyText, "compressed text");
}

// By default both operations follow the 302 to /new. With noRedirect the 302 itself comes back,
// and its Location header is given as location.
TEST_F(HttpClient, RedirectsAreFollowedUnlessAskedNot) {
    server.route("/new", {.contentType = "text/plain", .body = "moved here"});
    server.redirect("/old", "/new");
    HttpRequest request = get("/old");
    EXPECT_EQ(requestText(request).bodyText, "moved here");
    EXPECT_EQ(requestBytes(request).bodyBytes, "moved here");
    request.noRedirect = true;
    const HttpResponse stayed = requestText(request);
    EXPECT_EQ(stayed.statusText.substr(0, 3), "302");
    EXPECT_EQ(stayed.location, "/new");
    EXPECT_EQ(requestBytes(request).statusCode, 302);
}

// Each failure gives a numbered status text for the step that failed: 701 when the address does
// not parse or has a scheme other than http or https, 712 when the server accepts but never
// answers, and 703 when the connection is refused. The bytes operation reports failures only as
// status code 0.
TEST_F(HttpClient, FailuresGiveTheirStepsTextAndAnEmptyResult) {
    server.route("/hang", {.hang = true});
    HttpRequest request;
    request.url = "not a url";
    EXPECT_EQ(requestText(request).statusText, "701 解析URL地址失败!");
    request.url = "ftp://127.0.0.1/x";
    EXPECT_EQ(requestText(request).statusText, "701 解析URL地址失败!");

    request = get("/hang");
    request.timeoutSeconds = 1;
    // The wide 10 s bound only shows that the 1 s time limit, and not the server's hang, ends the
    // call.
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse silent = requestText(request);
    EXPECT_EQ(silent.statusText, "712 服务器未响应!");
    EXPECT_EQ(silent.bodyText, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(requestBytes(request).statusCode, 0);

    request.url = "http://127.0.0.1:1/x";  // nothing listens on port 1
    EXPECT_EQ(requestText(request).statusText, "703 创建WinHttp连接失败!");
}

// A 404 is a normal answer to both request operations, with its status and body returned, but
// fetchBytes gives an empty string for it.
TEST_F(HttpClient, AnErrorStatusIsAnAnswer) {
    server.route("/missing", {.status = 404, .contentType = "text/plain", .body = "no such page"});
    const HttpResponse text = requestText(get("/missing"));
    EXPECT_EQ(text.statusText, "404 Not Found");
    EXPECT_EQ(text.bodyText, "no such page");
    EXPECT_EQ(requestBytes(get("/missing")).statusCode, 404);
    EXPECT_EQ(fetchBytes(server.url("/missing")), "");
}

// The GIF literal needs an explicit length of 8 so its zero byte survives, and fetchBytes must
// return all 8 bytes. fetchJsonDocument turns a GBK JSON body into UTF-8 member values. A body
// that is not a JSON object gives an empty document, and an unreachable port gives empty bytes.
TEST_F(HttpClient, FetchBytesAndJsonDocuments) {
    server.route("/ad.gif", {.contentType = "image/gif", .body = std::string("GIF89a\0\1", 8)});
    server.route("/index.json",
                 {.contentType = "application/json", .body = utf8ToGbk(R"({"版本":"8.9","更新说明":"修复"})")});
    EXPECT_EQ(fetchBytes(server.url("/ad.gif")), std::string("GIF89a\0\1", 8));
    const auto seen = server.requestsTo("/ad.gif").at(0);
    EXPECT_EQ(seen.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    const JsonDocument index = fetchJsonDocument(server.url("/index.json"));
    EXPECT_EQ(index.value("版本"), "8.9");
    EXPECT_EQ(index.value("更新说明"), "修复");
    EXPECT_TRUE(fetchJsonDocument(server.url("/ad.gif")).empty());
    EXPECT_EQ(fetchBytes("http://127.0.0.1:1/x"), "");
}

// The body's bytes as each operation gives them back.
struct Operation {
    const char* name;
    // Each entry reduces its operation to the body bytes, so one loop can check all three the same
    // way. fetchBytes takes a duration, so the request's timeout is raised to at least 1 s first.
    std::function<std::string(const HttpRequest&)> body;
};
const Operation kOperations[] = {
    {"requestBytes", [](const HttpRequest& r) { return requestBytes(r).bodyBytes; }},
    {"requestText", [](const HttpRequest& r) { return requestText(r).bodyBytes; }},
    {"fetchBytes", [](const HttpRequest& r) { return fetchBytes(r.url, seconds(std::max(r.timeoutSeconds, 1))); }},
};

// A byte every 250 ms never trips the idle limit; the call still ends at its total deadline
// (four times its time limit).
TEST_F(HttpClient, ATricklingAnswerEndsAtTheTotalDeadline) {
    // 60 bytes at 4 per second would take 15 s. With a 1 s limit, a deadline of four times the
    // limit (4 s) ends the call first, which explains the 3.5 s to 9 s window and fewer than 60
    // bytes.
    server.route("/trickle", {.patternSize = 60, .bytesPerSecond = 4});  // 15 s in all
    HttpRequest request = get("/trickle");
    request.timeoutSeconds = 1;
    for (const auto& operation : kOperations) {
        const auto started = SteadyClock::now();
        const std::string body = operation.body(request);
        const auto took = SteadyClock::now() - started;
        EXPECT_LT(took, seconds(9)) << operation.name;
        EXPECT_GE(took, std::chrono::milliseconds(3500)) << operation.name;
        EXPECT_LT(body.size(), 60u) << operation.name;
    }
}

// 64 MiB + 1 is one byte past the cap. The whole body is thrown away rather than cut, giving
// status code 0 from the bytes operation, 713 from the text operation and an empty fetchBytes
// result.
TEST_F(HttpClient, ABodyBeyondTheMemoryCapFailsTheCall) {
    server.servePattern("/huge", 64 * kMiB + 1);
    const HttpRequest huge = get("/huge");
    const HttpResponse bytes = requestBytes(huge);
    EXPECT_EQ(bytes.bodyBytes.size(), 0u);
    EXPECT_EQ(bytes.statusCode, 0);
    const HttpResponse text = requestText(huge);
    EXPECT_EQ(text.bodyBytes.size(), 0u);
    EXPECT_EQ(text.statusText, "713 读取数据失败!");
    EXPECT_EQ(fetchBytes(huge.url).size(), 0u);

    // The request's own cap counts the body as delivered: unpacked, with or without a size.
    server.servePattern("/1000", 1000);
    server.route("/chunked-1001", {.patternSize = 1001, .contentLength = false});
    server.route("/gzip-2000", {.body = std::string(2000, 'a'), .gzip = true});
    const struct {
        const char* path;
        bool kept;
    } cases[] = {{"/1000", true}, {"/chunked-1001", false}, {"/gzip-2000", false}};
    // With a cap of 1000, exactly 1000 announced bytes are kept. A chunked body of 1001 fails
    // although no size was announced, and the gzip body fails on its 2000 unpacked bytes, whatever
    // its compressed size.
    for (const auto& c : cases) {
        HttpRequest capped = get(c.path);
        capped.bodyLimitBytes = 1000;
        EXPECT_EQ(requestBytes(capped).bodyBytes.size(), c.kept ? 1000u : 0u) << c.path;
        EXPECT_EQ(requestText(capped).statusText, c.kept ? "200 OK" : "713 读取数据失败!") << c.path;
    }
}

// Posts a large body to a server that takes none, then writes to a socket whose peer is gone;
// 0 when the process lived through both.
int writeToPeersThatAreGone() {
    {
        // The inner scope ends the listener before the socket-pair step. Each 32 MiB upload meets
        // a peer that closed on accept, so the client's sending fails partway through the body.
        ClosingListener listener;
        HttpRequest request;
        request.url = listener.url("http", "/upload");
        request.method = 1;
        request.bodyBytes.assign(32 * kMiB, 'x');
        requestBytes(request);
        requestText(request);
    }
    // A UNIX socket pair with one end closed. A plain write to the other end raises SIGPIPE unless
    // the process ignores it; if ignored, the write returns -1.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 2;
    ::close(pair[1]);
    const bool failed = ::write(pair[0], "x", 1) == -1;
    ::close(pair[0]);
    // Returning at all shows that no signal ended the process. 3 means the write unexpectedly
    // succeeded, and 2 that no pair could be made.
    return failed ? 0 : 3;
}

// Once the process has made a request, no write to a closed connection ends it: not the
// request's own, nor one by code that writes without MSG_NOSIGNAL.
TEST(HttpClientDeathTest, AWriteToAPeerThatIsGoneCannotEndTheProcess) {
    // The threadsafe style re-executes the test binary to run the child instead of a bare fork,
    // which gtest calls for when other threads may exist, as the server's do.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ExitedWithCode(0) passes only on a normal exit with 0. A death by SIGPIPE shows as a signal,
    // not an exit code.
    EXPECT_EXIT(std::exit(writeToPeersThatAreGone()), ::testing::ExitedWithCode(0), "");
}

// An address of another scheme is never fetched, given or reached by a redirect.
TEST_F(HttpClient, OnlyHttpAndHttpsAreEverFetched) {
    ClosingListener ftp;
    clipmill::testing::TempDir dir;
    // The file has content, so an empty result shows that it was not read, not that it was empty.
    const std::string secret = "file://" + dir.write("secret.txt", "secret").string();
    server.redirect("/to-ftp", ftp.url("ftp", "/x"));
    server.redirect("/to-file", secret);
    const std::string urls[] = {server.url("/to-ftp"), server.url("/to-file"), ftp.url("ftp", "/x"), secret};
    for (const auto& url : urls) {
        HttpRequest request;
        request.url = url;
        request.timeoutSeconds = 2;
        for (const auto& operation : kOperations) EXPECT_EQ(operation.body(request), "") << operation.name << " " << url;
    }
    // Zero accepted connections shows that an ftp address, whether given directly or reached by a
    // redirect, was never even dialled.
    EXPECT_EQ(ftp.accepted(), 0);
}

// A server whose certificate nobody vouches for: the call fails like any other.
TEST(HttpClientTls, ASelfSignedServerIsRefused) {
    clipmill::testing::TempDir dir;
    const std::string key = (dir.path() / "key.pem").string();
    const std::string cert = (dir.path() / "cert.pem").string();
    const CommandResult made = runCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                           "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"},
                                          std::chrono::seconds(60));
    ASSERT_TRUE(made.finished && made.exitCode == 0) << made.output;
    clipmill::testing::LoopbackHttpServer server({cert, key}, [](httplib::Server& s) {
        s.Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("secret", "text/plain"); });
    });
    HttpRequest request;
    request.url = server.url("/");
    const HttpResponse text = requestText(request);
    // A refused certificate surfaces as the send step's failure (711), not as a connection
    // failure.
    EXPECT_EQ(text.statusText, "711 发送请求失败!");
    EXPECT_EQ(text.bodyText, "");
    const HttpResponse bytes = requestBytes(request);
    EXPECT_EQ(bytes.statusCode, 0);
    EXPECT_EQ(bytes.bodyBytes, "");
    EXPECT_EQ(fetchBytes(request.url), "");
}

}  // namespace
}  // namespace clipmill::net
