/*
 * Redials a NetworkManager PPPoE connection through nmcli child processes and reports the public
 * address before the redial and the connection's address after it. redial reads the public address
 * through a two-page fetch, then calls Redialer::redialOnce, which hangs the entry up if it is
 * active, dials it with a temporary password file and reads its IPv4 address. Redialer keeps two
 * pieces of state across calls: connection_, the entry it brought up, and impossible_, which any
 * nmcli call sets and which ends further retries. Every nmcli call is cut short once the waiter
 * reports a stop.
 */
#include "net/redial.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/http_client.h"
#include "net/text_search.h"

namespace clipmill::net {

namespace {

using std::chrono::milliseconds;

// Queries and hang-ups get 15 s; bringing a connection up gets 90 s.
constexpr milliseconds kQuickCommandLimit{15000};
constexpr milliseconds kDialLimit{90000};

// nmcli's exit codes that say this machine cannot dial the entry at all.
constexpr int kNetworkManagerNotRunning = 8;
constexpr int kNoSuchConnection = 10;

// A file holding the password for one nmcli call: mode 0600, removed when the object goes.
class PasswordFile {
public:
    explicit PasswordFile(const std::string& password) {
        // An empty password, or one containing a newline, makes no file, so path stays "" and
        // bringUp passes no passwd-file; a newline would start a second line in the file.
        if (password.empty() || password.find('\n') != std::string::npos) return;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // The directory is XDG_RUNTIME_DIR when it is set and non-empty, otherwise /tmp.
        std::string pattern = std::string(runtime && *runtime ? runtime : "/tmp") + "/clipmill-dial-XXXXXX";
        const int fd = ::mkstemp(pattern.data());  // created with mode 0600
        if (fd < 0) return;
        const std::string line = "pppoe.password:" + password + "\n";
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        // path_ is set before the write result is checked, so a partly written file is still
        // unlinked and path ends up "".
        path_ = pattern;
        if (!written) remove();
    }
    ~PasswordFile() { remove(); }
    // With copies deleted, exactly one object owns and unlinks each file.
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;
    const std::string& path() const { return path_; }

private:
    void remove() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }
    std::string path_;
};

// A terse nmcli field with its escapes undone ("a\:b" -> "a:b").
std::string unescapeTerse(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash is dropped and the next character kept as is, so "a\:b\\c" becomes "a:b\c";
        // a lone trailing backslash is kept.
        if (field[i] == '\\' && i + 1 < field.size()) ++i;
        out += field[i];
    }
    return out;
}

std::string firstAddressOf(std::string_view output) {
    std::string_view first = output.substr(0, output.find_first_of("\n|"));
    first = first.substr(0, first.find('/'));
    return trimBlanks(first);
}

std::string textBetween(const std::string& text, const std::string& start, const std::string& end) {
    const auto from = text.find(start);
    // Returns "" when start is missing or end never follows it; `<iframe src="//h/p">` with start
    // `<iframe src="` and end `"` gives "//h/p".
    if (from == std::string::npos) return {};
    const auto begin = from + start.size();
    const auto to = text.find(end, begin);
    return to == std::string::npos ? std::string() : text.substr(begin, to - begin);
}

}  // namespace

std::vector<std::string> adapterAddresses() {
    std::vector<std::pair<std::string, std::string>> adapters;  // name, first IPv4
    ifaddrs* list = nullptr;
    // getifaddrs gives several entries per interface, one for each address, so adapters are
    // matched by name and kept in the order they first appear. An adapter whose entries are not
    // IPv4 still gets an "" slot, and only its first IPv4 address is recorded.
    if (::getifaddrs(&list) != 0) return {};
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const auto& a) { return a.first == entry->ifa_name; });
        if (adapter == adapters.end()) adapter = adapters.insert(adapters.end(), {entry->ifa_name, ""});
        if (!adapter->second.empty() || entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) adapter->second = text;
    }
    ::freeifaddrs(list);
    std::vector<std::string> addresses;
    for (const auto& adapter : adapters) addresses.push_back(adapter.second.empty() ? "0.0.0.0" : adapter.second);
    return addresses;
}

std::string currentPublicIp(const std::string& echoUrl, const std::function<bool()>& cancelled) {
    if (echoUrl.empty()) return {};
    HttpRequest outer;
    outer.url = echoUrl;
    outer.extraHeaders =
        "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/50.0.2661.87 Safari/537.36";
    outer.cancelled = cancelled;
    // The echo page only embeds the address page in an iframe, so its src is taken from the first
    // body.
    std::string inner = textBetween(requestBytes(outer).bodyBytes, "<iframe src=\"", "\"");
    if (inner.empty()) return {};
    if (!inner.starts_with("http")) inner = "http:" + inner;
    HttpRequest second;
    second.url = inner;
    second.cancelled = cancelled;
    // The address is the text of the second page's title after the fixed marker; both fetches
    // share the cancel callback, so a stop ends either one.
    return textBetween(requestBytes(second).bodyBytes, "您的IP地址是：", "</title>");
}

CommandResult Redialer::nmcli(const std::vector<std::string>& args, milliseconds limit) {
    std::vector<std::string> argv{"nmcli"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult result = runCommand(argv, limit, [this] { return waiter_.stopped(); });
    // impossible_ is set only when nmcli could not start or finished with exit code 8 or 10; a run
    // cut off by the time limit or a stop leaves it unset.
    if (!result.started || (result.finished && (result.exitCode == kNetworkManagerNotRunning ||
                                                result.exitCode == kNoSuchConnection)))
        impossible_ = true;
    return result;
}

bool Redialer::isConnectedAs(const std::string& entry) {
    // nmcli's list ends with an empty line, which a name of blanks alone would match.
    if (trimBlanks(entry).empty()) return false;
    // Terse output escapes ':' and '\' in names, so each line is unescaped before the comparison;
    // a failed query reads as not connected.
    const CommandResult active = nmcli({"-t", "-f", "NAME", "connection", "show", "--active"}, kQuickCommandLimit);
    if (!active.finished || active.exitCode != 0) return false;
    for (std::string_view line : splitOn(active.output, "\n"))
        if (trimBlanks(unescapeTerse(line)) == entry) return true;
    return false;
}

bool Redialer::hangUpByName(const std::string& entry) {
    const CommandResult down = nmcli({"connection", "down", "id", entry}, kQuickCommandLimit);
    return down.finished && down.exitCode == 0;
}

bool Redialer::hangUp() { return !connection_.empty() && hangUpByName(connection_); }

bool Redialer::bringUp(const std::string& entry, const std::string& passwordFile) {
    std::vector<std::string> args{"connection", "up", "id", entry};
    // The password file is passed only when PasswordFile managed to write one.
    if (!passwordFile.empty()) args.insert(args.end(), {"passwd-file", passwordFile});
    const CommandResult up = nmcli(args, kDialLimit);
    return up.finished && up.exitCode == 0;
}

bool Redialer::dial(const std::string& entry, const std::string& user, const std::string& password) {
    // Clearing this first means that after a failed dial hangUp returns false.
    connection_.clear();
    // The user name is no secret; the password only ever travels in the file.
    if (!user.empty()) nmcli({"connection", "modify", "id", entry, "pppoe.username", user}, kQuickCommandLimit);
    if (impossible_ || waiter_.stopped()) return false;
    PasswordFile file(password);
    // At most two bring-up attempts; the second runs only when the first failed and nothing is
    // impossible or stopped. The file lives through both attempts and is removed on return.
    for (int attempt = 0; attempt < 2 && connection_.empty(); ++attempt) {
        if (bringUp(entry, file.path())) connection_ = entry;
        if (impossible_ || waiter_.stopped()) break;
    }
    return !connection_.empty();
}

std::string Redialer::connectionAddress(const std::string& entry) {
    const CommandResult shown = nmcli({"-g", "IP4.ADDRESS", "connection", "show", "id", entry}, kQuickCommandLimit);
    if (!shown.finished || shown.exitCode != 0) return {};
    return firstAddressOf(shown.output);
}

std::string Redialer::redialOnce(const std::string& entry, const std::string& user, const std::string& password) {
    // A fresh Redialer has no connection_, so hangUp returns false and the entry is hung up by
    // name instead.
    if (isConnectedAs(entry) && !hangUp()) hangUpByName(entry);
    if (impossible_ || waiter_.stopped() || !dial(entry, user, password)) return {};
    return connectionAddress(entry);
}

void redial(const DialSettingsSource& settings, RedialPrompt& prompt, Waiter& waiter, const std::string& ipEchoUrl) {
    constexpr int kFurtherTries = 10;
    Redialer redialer(waiter);
    // The settings are read again before each attempt, so changes made between tries take effect.
    auto attempt = [&] {
        const DialSettings now = settings();
        return redialer.redialOnce(now.entry, now.user, now.password);
    };
    prompt.show("当前ip：" + currentPublicIp(ipEchoUrl, [&] { return waiter.stopped(); }));
    std::string result = attempt();
    // One attempt plus up to ten more, ending early once dialling is impossible.
    for (int tries = 0; result.empty() && tries < kFurtherTries && !redialer.dialImpossible(); ++tries) {
        // When waitSeconds returns false, the procedure returns at once without adding the closing
        // text.
        if (!waiter.waitSeconds(8)) return;
        result = attempt();
        prompt.show("重新拨号失败，8秒后继续");
    }
    if (waiter.stopped()) return;
    const std::string outcome = result.empty() ? "\r\n自动拨号可能没有成功，请确认：" : "\r\n重播成功新ip：";
    prompt.append(outcome + result);
}

}  // namespace clipmill::net
