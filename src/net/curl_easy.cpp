#include "net/curl_easy.h"

#include <signal.h>
#include <sys/socket.h>

#include <mutex>

namespace clipmill::net {

namespace {

// A program started meanwhile (a restart, a browser) must not inherit the connection.
curl_socket_t openCloseOnExecSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

void onBrokenPipe(int) {}

// Handles run on many threads, so libcurl's own SIGPIPE guard, which swaps the process's
// disposition around each transfer, stays off (CURLOPT_NOSIGNAL). A write to a peer that has
// gone must still fail with EPIPE rather than end the process, whoever writes (libcurl, a TLS
// library). A handler rather than SIG_IGN: programs started later get the default back at exec.
// A disposition someone else chose is left alone.
void surviveBrokenPipes() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        surviveBrokenPipes();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

CurlEasy makeCurlEasy() {
    ensureCurlGlobalInit();
    CurlEasy handle(curl_easy_init());
    if (handle) {
        curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle.get(), CURLOPT_OPENSOCKETFUNCTION, &openCloseOnExecSocket);
    }
    return handle;
}

bool CurlHeaderList::append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (grown == nullptr) return false;
    list_.release();
    list_.reset(grown);
    return true;
}

}  // namespace clipmill::net
