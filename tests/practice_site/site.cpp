/*
 * Runs a local HTTP practice site that serves the upload, login, done and banned pages and takes
 * uploads and submissions. It also lists the account's taken submissions. The routes are
 * registered in the constructor, and handlers can run concurrently, so they share knobs_, state_,
 * the archive list and the record file only through mutex_. Each handler copies the knobs and
 * account state under the lock once, so a change that arrives mid-request through the control
 * endpoints does not affect it. Uploads, clicks, submits and answers each append one JSON line to
 * the record file, if one was opened.
 */
#include "site.h"

#include "fingerprint.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace practice {

namespace {
// Used both as a route and as the redirect target of the classic page when movedUpload is set.
const char* const kTodaysUploadPage = "/platform/upload/video/frame";
// Upper bound on the archive listing's ps parameter: ps=100 yields pages of 50.
constexpr int kMaxPageSize = 50;

// Returns "" when the body is not a JSON object or has no string "title", so such a submit is
// still taken with an empty title. Passing the length keeps a title with embedded NULs whole.
std::string titleOf(const std::string& fields) {
    rapidjson::Document document;
    document.Parse(fields.data(), fields.size());
    if (document.HasParseError() || !document.IsObject()) return {};
    auto title = document.FindMember("title");
    if (title == document.MemberEnd() || !title->value.IsString()) return {};
    return {title->value.GetString(), title->value.GetStringLength()};
}

long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An answer that promises a body and breaks off: the page sees its connection drop.
void dropConnection(httplib::Response& response) {
    // Announces a 1<<20 = 1048576 byte body, then the provider returns false at once, so the
    // client gets headers and no body.
    response.set_content_provider(1 << 20, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
}

// Missing, non-numeric, zero or negative values all give the fallback: "ps=0" or "ps=abc" gives 20
// for the listing.
int queryNumber(const httplib::Request& request, const char* name, int fallback) {
    if (!request.has_param(name)) return fallback;
    const int value = std::atoi(request.get_param_value(name).c_str());
    return value > 0 ? value : fallback;
}
}  // namespace

// Maps a refusal code to its toast text. Any code not listed here, including one set freely
// through refuse-code, gets the generic message.
std::string refusalMessage(int code) {
    switch (code) {
        case 21566: return "投稿过于频繁，请稍后再试";
        case 137022: return "投稿数量过多";
        case 21005: return "标签格式错误";
        case 21104: return "标题过长";
        default: return "投稿失败";
    }
}

// Quotes and escapes text for splicing into hand-built JSON. Bytes from 0x80 up are copied
// unchanged, so UTF-8 titles and names pass through intact.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Renames whole-name occurrences only. With rename "submit-add=btn", "submit-add submit-add-wrap"
// becomes "btn submit-add-wrap". An empty rename, one without '=' or one starting with '=' leaves
// the page as it is. An empty right side deletes the name.
std::string withClassRenamed(const std::string& page, const std::string& rename) {
    const std::size_t equals = rename.find('=');
    if (equals == std::string::npos || equals == 0) return page;
    const std::string from = rename.substr(0, equals);
    const std::string to = rename.substr(equals + 1);
    // Only the whole name: "submit-add" leaves "submit-add-wrap" alone.
    auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
    std::string out;
    std::size_t copied = 0;
    // The search resumes after each match even when it was skipped, so overlapping matches are not
    // considered.
    for (std::size_t at = page.find(from); at != std::string::npos; at = page.find(from, at + from.size())) {
        const std::size_t end = at + from.size();
        if ((at > 0 && partOfName(page[at - 1])) || (end < page.size() && partOfName(page[end]))) continue;
        out += page.substr(copied, at - copied) + to;
        copied = end;
    }
    return out + page.substr(copied);
}

bool setKnob(Knobs& knobs, const std::string& name, const std::string& value) {
    // Boolean knobs are on only for exactly "1" or "true". Anything else, including "yes", turns
    // them off.
    const bool on = value == "1" || value == "true";
    if (name == "upload-ms") {
        // Numeric knobs go through atoi, so a non-numeric value silently becomes 0.
        knobs.uploadMs = std::atoi(value.c_str());
    } else if (name == "cover-delay-ms") {
        knobs.coverDelayMs = std::atoi(value.c_str());
    } else if (name == "stall-upload") {
        knobs.stallUpload = on;
    } else if (name == "fail-upload") {
        knobs.failUpload = on;
    } else if (name == "refuse-cover") {
        knobs.refuseCover = on;
    } else if (name == "submit-class") {
        // A bare flag arrives as "1", which means "no renamed class" rather than a class literally
        // called 1.
        knobs.submitClass = value == "1" ? std::string() : value;
    } else if (name == "too-frequent") {
        knobs.tooFrequent = on;
    } else if (name == "verification-ms") {
        knobs.verificationMs = std::atoi(value.c_str());
    } else if (name == "submit-noop") {
        knobs.submitNoop = on;
    } else if (name == "submit-send-ms") {
        knobs.submitSendMs = std::atoi(value.c_str());
    } else if (name == "submit-answer-ms") {
        knobs.submitAnswerMs = std::atoi(value.c_str());
    } else if (name == "drop-upload") {
        knobs.dropUpload = on;
    } else if (name == "moved-upload") {
        knobs.movedUpload = on;
    } else if (name == "answer-lost") {
        knobs.answerLost = on;
    } else if (name == "refuse-code") {
        knobs.refuseCode = value == "0" ? 0 : std::atoi(value.c_str());
    } else if (name == "refuse-times") {
        knobs.refuseTimes = std::atoi(value.c_str());
    } else if (name == "site-id") {
        knobs.siteId = std::atoll(value.c_str());
    } else if (name == "success-in-place") {
        knobs.successInPlace = on;
    } else if (name == "notice") {
        knobs.notice = on;
    } else if (name == "restore-banner") {
        knobs.restoreBanner = on;
    } else if (name == "rename-class") {
        // Rejected unless it is "0" (clear) or contains '=', so callers get false for a malformed
        // OLD=NEW.
        if (value != "0" && value.find('=') == std::string::npos) return false;
        knobs.renameClass = value == "0" ? std::string() : value;
    } else if (name == "zone-drift") {
        // A bare flag picks the default zone "知识", and "0" clears the knob. Any other value names
        // the zone.
        knobs.zoneDrift = value == "1" ? std::string("知识") : value == "0" ? std::string() : value;
    } else if (name == "zone-lock") {
        knobs.zoneLock = value == "0" ? std::string() : value;
    } else {
        // Unknown names leave the knobs untouched and report false.
        return false;
    }
    return true;
}

Site::Site(const std::string& recordFile, Knobs knobs) : knobs_(knobs) {
    // Opened in append mode so repeated runs add to the same file. With no path, record() writes
    // nothing.
    if (!recordFile.empty()) record_.open(recordFile, std::ios::app);
    // Every route must be registered here, before run() starts listening.
    routePages();
    routeApi();
    routeControl();
    routeAccount();
}

int Site::bind(int port) {
    // Port 0 lets httplib pick a free port and return it. Otherwise the bool result is turned into
    // the port or -1.
    if (port == 0) return server_.bind_to_any_port("127.0.0.1");
    return server_.bind_to_port("127.0.0.1", port) ? port : -1;
}

// Blocks the calling thread until stop() is called from another thread.
void Site::run() { server_.listen_after_bind(); }

void Site::stop() { server_.stop(); }

// The lock keeps lines from concurrent handlers whole. Flushing each line lets a watching test
// read it at once.
void Site::record(const std::string& jsonLine) {
    std::lock_guard lock(mutex_);
    if (!record_.is_open()) return;
    record_ << jsonLine << '\n';
    record_.flush();
}

// Returns a copy under the lock, so callers see a consistent value even while the control endpoint
// writes it.
AccountState Site::accountState() {
    std::lock_guard lock(mutex_);
    return state_;
}

Knobs Site::knobs() {
    std::lock_guard lock(mutex_);
    return knobs_;
}

void Site::routePages() {
    auto html = [](const std::string& page) {
        return [&page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html; charset=utf-8");
        };
    };
    // Today's page lives at the address the classic page moves to; while the classic page is
    // moved there, that address shows the classic page.
    auto uploadPage = [this](bool atTodaysAddress) {
        // The moved-page redirect is checked before the account state, so a logged-out visit to
        // the classic address goes first to today's address and then to login.
        return [this, atTodaysAddress](const httplib::Request&, httplib::Response& response) {
            const AccountState state = accountState();
            const Knobs now = knobs();
            if (!atTodaysAddress && now.movedUpload) {
                response.set_redirect(kTodaysUploadPage + std::string("?from=old#video"));
                return;
            }
            switch (state) {
                case AccountState::LoggedOut: response.set_redirect("/login"); return;
                case AccountState::LoggedOutWithQuery: response.set_redirect("/login?gourl=%2Fvideo%2Fupload.html"); return;
                case AccountState::Banned: response.set_content(bannedPageHtml(), "text/html; charset=utf-8"); return;
                case AccountState::Ok: break;
            }
            // With movedUpload, today's address serves the classic page. Without it, each address
            // serves its own page.
            const bool today = atTodaysAddress && !now.movedUpload;
            const std::string page = today ? todayUploadPageHtml(now) : uploadPageHtml(now);
            // The rename is applied last, to whichever page was chosen.
            response.set_content(withClassRenamed(page, now.renameClass), "text/html; charset=utf-8");
        };
    };
    server_.Get("/video/upload.html", uploadPage(false));
    server_.Get(kTodaysUploadPage, uploadPage(true));
    server_.Get("/login", html(loginPageHtml()));
    server_.Get("/video/done.html", html(doneHtml()));
}

void Site::routeApi() {
    server_.Post("/api/clicked", [this](const httplib::Request&, httplib::Response& response) {
        record("{\"event\":\"clicked\"}");
        response.set_content("{\"ok\":true}", "application/json");
    });
    server_.Post("/api/upload", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string kind = request.get_header_value("X-File-Kind");
        // Only video uploads are dropped, and nothing is read from the request beyond the size
        // that is recorded.
        if (kind == "video" && knobs().dropUpload) {
            record("{\"event\":\"dropped\",\"size\":" + std::to_string(request.body.size()) + "}");
            dropConnection(response);
            return;
        }
        // The file name header is URL-decoded, so clients can send non-ASCII names.
        const std::string name = httplib::detail::decode_url(request.get_header_value("X-File-Name"), false);
        const std::string file = "{\"name\":" + jsonString(name) + ",\"size\":" + std::to_string(request.body.size()) +
                                 ",\"hash\":" + jsonString(fingerprint(request.body)) + "}";
        // A refused cover is still recorded, with refused set, and then answered with status 415.
        const bool refused = kind == "cover" && knobs().refuseCover;
        record("{\"event\":\"upload\",\"kind\":" + jsonString(kind) + ",\"name\":" + jsonString(name) +
               ",\"size\":" + std::to_string(request.body.size()) + (refused ? ",\"refused\":true" : "") + "}");
        if (refused) {
            response.status = 415;
            response.set_content("{\"ok\":false}", "application/json");
            return;
        }
        // The client gets the file's name, size and fingerprint back, even if it sent an empty
        // body.
        response.set_content(file, "application/json");
    });
    // Both submit addresses share one handler, and so share the refusal counter and the archive
    // list.
    auto submit = [this](const httplib::Request& request, httplib::Response& response) { onSubmit(request, response); };
    server_.Post("/api/submit", submit);
    server_.Post("/x/vu/web/add/v3", submit);
}

void Site::onSubmit(const httplib::Request& request, httplib::Response& response) {
    // An empty body is recorded as {} so the line stays a JSON object. The body is spliced into
    // the record without re-encoding.
    const std::string fields = request.body.empty() ? std::string("{}") : request.body;
    const Knobs now = knobs();
    std::string answer;
    // The decision to refuse is made first, so a refused submit never reaches accept() and uses up
    // no aid.
    const bool refused = refuses(now);
    if (refused) {
        const std::string code = std::to_string(now.refuseCode);
        record("{\"event\":\"submit\",\"fields\":" + fields + ",\"code\":" + code + "}");
        answer = "{\"code\":" + code + ",\"message\":" + jsonString(refusalMessage(now.refuseCode)) + ",\"ttl\":1,\"data\":null}";
    } else {
        // With answerLost the submit is still taken and recorded here, marked as lost, before the
        // connection is dropped below.
        const Archive taken = accept(fields);
        const std::string ids = "\"aid\":" + std::to_string(taken.aid) + ",\"bvid\":" + jsonString(taken.bvid);
        record("{\"event\":\"submit\",\"fields\":" + fields + "," + ids + ",\"code\":0" +
               (now.answerLost ? ",\"answer\":\"lost\"" : "") + "}");
        answer = "{\"code\":0,\"message\":\"0\",\"ttl\":1,\"data\":{" + ids + "}}";
    }
    // The delay applies to refused and taken submits alike, after recording and before answering.
    if (now.submitAnswerMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(now.submitAnswerMs));
    // answerLost never affects a refused submit, and a dropped answer leaves no "answered" line.
    if (now.answerLost && !refused) {
        dropConnection(response);
        return;
    }
    const auto sentMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    // The "answered" line carries milliseconds, so tests can time the gap from the "submit" line.
    record("{\"event\":\"answered\",\"at_ms\":" + std::to_string(sentMs) + "}");
    response.set_content(answer, "application/json");
}

bool Site::refuses(const Knobs& now) {
    // A refuse code of 0 means never refuse, and the counter is left unchanged.
    if (now.refuseCode == 0) return false;
    std::lock_guard lock(mutex_);
    // Example with refuseTimes 2: the first two submits are refused and the third is taken.
    // refused_ only grows, so lowering refuseTimes below it ends refusals at once.
    if (now.refuseTimes > 0 && refused_ >= now.refuseTimes) return false;
    ++refused_;
    return true;
}

Archive Site::accept(const std::string& fields) {
    std::lock_guard lock(mutex_);
    // aids start at 1000 and increase by one per taken submit, so the first bvid is "BV1pr1000".
    Archive taken{nextAid_++, {}, titleOf(fields), nowSeconds()};
    taken.bvid = "BV1pr" + std::to_string(taken.aid);
    archives_.push_back(taken);
    return taken;
}

void Site::routeAccount() {
    server_.Get("/x/web-interface/nav", [this](const httplib::Request&, httplib::Response& response) {
        const AccountState state = accountState();
        // Both logged-out states answer code -101. A banned account still counts as logged in
        // here.
        if (state == AccountState::LoggedOut || state == AccountState::LoggedOutWithQuery) {
            response.set_content(R"({"code":-101,"message":"账号未登录","ttl":1,"data":{"isLogin":false}})", "application/json");
            return;
        }
        response.set_content("{\"code\":0,\"message\":\"0\",\"ttl\":1,\"data\":{\"isLogin\":true,\"mid\":" +
                                 std::to_string(knobs().siteId) + ",\"uname\":\"练习账号\"}}",
                             "application/json");
    });
    // The account's submissions, newest first, a page at a time.
    server_.Get("/x/web/archives", [this](const httplib::Request& request, httplib::Response& response) {
        // Example with pn=2, ps=20 and 45 archives: first is 20, entries 20 to 39 are listed, and
        // count is 45. A pn past the end gives an empty list with the same count.
        const int page = queryNumber(request, "pn", 1);
        const int size = std::min(queryNumber(request, "ps", 20), kMaxPageSize);
        std::vector<Archive> newestFirst;
        {
            std::lock_guard lock(mutex_);
            // The list is copied under the lock and the JSON is built outside it, so slow
            // formatting does not block other handlers.
            newestFirst.assign(archives_.rbegin(), archives_.rend());
        }
        std::string items;
        const std::size_t first = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(size);
        for (std::size_t i = first; i < newestFirst.size() && i < first + static_cast<std::size_t>(size); ++i) {
            const Archive& a = newestFirst[i];
            items += std::string(items.empty() ? "" : ",") + "{\"Archive\":{\"aid\":" + std::to_string(a.aid) +
                     ",\"bvid\":" + jsonString(a.bvid) + ",\"title\":" + jsonString(a.title) +
                     ",\"ctime\":" + std::to_string(a.createdAt) + ",\"state\":0}}";
        }
        response.set_content("{\"code\":0,\"message\":\"0\",\"ttl\":1,\"data\":{\"arc_audits\":[" + items +
                                 "],\"page\":{\"pn\":" + std::to_string(page) + ",\"ps\":" + std::to_string(size) +
                                 ",\"count\":" + std::to_string(newestFirst.size()) + "}}}",
                             "application/json");
    });
}

void Site::routeControl() {
    server_.Post("/__control/account", [this](const httplib::Request& request, httplib::Response& response) {
        // Unknown states answer 400 with no body and leave the state unchanged.
        std::string state = request.get_param_value("state");
        std::lock_guard lock(mutex_);
        if (state == "ok") {
            state_ = AccountState::Ok;
        } else if (state == "login") {
            state_ = AccountState::LoggedOut;
        } else if (state == "login-query") {
            state_ = AccountState::LoggedOutWithQuery;
        } else if (state == "banned") {
            state_ = AccountState::Banned;
        } else {
            response.status = 400;
            return;
        }
        response.set_content("ok", "text/plain");
    });
    // Form fields named like the flags: upload-ms=0&stall-upload=1 ...
    server_.Post("/__control/knobs", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // Changes are made to a copy and stored only if every name is known, so one bad knob
        // discards the whole request.
        Knobs changed = knobs_;
        for (const auto& [name, value] : request.params) {
            if (!setKnob(changed, name, value)) {
                response.status = 400;
                response.set_content("unknown knob " + name, "text/plain");
                return;
            }
        }
        knobs_ = changed;
        response.set_content("ok", "text/plain");
    });
}

}  // namespace practice
