#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "browser/browser_session.h"
#include "browser/cdp/cdp_automation.h"
#include "browser/upload_page.h"
#include "fixtures/browser_test_support.h"
#include "catalogue/category_lists.h"
#include "engine/job_composer.h"
#include "engine/run_controller.h"
#include "engine/title_pool.h"
#include "engine/video_material.h"
#include "fixtures/chromium_clipboard.h"
#include "fixtures/scaled_clock.h"
#include "fixtures/temp_dir.h"
#include "practice_site/fingerprint.h"
#include "settings/control_table.h"

// The whole program below the window, publishing on the practice site: what the browser
// tests of a publishing run share.

namespace clipmill::testing {


namespace fs = std::filesystem;

class NoDialogs final : public Dialogs {
public:
    void information(const std::string&, const std::string&) override {}
    bool confirm(const std::string&, const std::string&) override { return false; }
};

// A short real video (one second of test picture and tone) made by ffmpeg.
inline void makeVideo(const fs::path& path, const std::string& colour) {
    fs::create_directories(path.parent_path());
    std::string out = runAndRead({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=" + colour + ":s=160x120:d=1",
                                  "-f", "lavfi", "-i", "sine=d=1", "-shortest", "-pix_fmt", "yuv420p", path.string()},
                                 60000);
    ASSERT_TRUE(fs::is_regular_file(path)) << out;
}

inline void makeCover(const fs::path& path, const std::string& colour) {
    runAndRead({"convert", "-size", "64x36", "xc:" + colour, path.string()}, 30000);
    ASSERT_TRUE(fs::is_regular_file(path));
}

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The submissions the practice site recorded, in order.
inline std::vector<std::shared_ptr<rapidjson::Document>> submissions(const fs::path& record) {
    std::vector<std::shared_ptr<rapidjson::Document>> found;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        auto doc = std::make_shared<rapidjson::Document>();
        doc->Parse(line.c_str());
        if (doc->HasParseError() || std::string((*doc)["event"].GetString()) != "submit") continue;
        found.push_back(doc);
    }
    return found;
}

inline std::string str(const rapidjson::Value& fields, const char* name) {
    auto it = fields.FindMember(name);
    return it != fields.MemberEnd() && it->value.IsString() ? it->value.GetString() : "<none>";
}

inline std::vector<std::string> tagsOf(const rapidjson::Value& fields) {
    std::vector<std::string> tags;
    for (const auto& tag : fields["tags"].GetArray()) tags.push_back(tag.GetString());
    return tags;
}

inline std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

class NoRedialer final : public Redialer {
public:
    void redial(Waiter&) override {}
};

// The session as the page drives it, telling the test each title it shows.
class TitleWatchingBrowser final : public AccountBrowser {
public:
    TitleWatchingBrowser(BrowserSession& session, std::function<void(const std::string&)>& onTitle)
        : session_(session), onTitle_(onTitle) {}
    PageOpening openUploadPage(const std::string& accountId, PublishContext& context) override {
        return session_.openUploadPage(accountId, context);
    }
    int handle() const override { return session_.handle(); }
    const SiteAddresses& addresses() const override { return session_.addresses(); }
    void closeBrowser() override { session_.closeBrowser(); }
    void setBrowserTitle(const std::string& title) override {
        session_.setBrowserTitle(title);
        if (onTitle_) onTitle_(title);
    }

private:
    BrowserSession& session_;
    std::function<void(const std::string&)>& onTitle_;
};

// The clipboard the page puts descriptions on: the browser's own, unless the user's text is
// set: then no text can be set on it and it keeps what the user copied (put on the browser's
// clipboard when asked, as that exists only while the browser runs).
class PageClipboard final : public Clipboard {
public:
    explicit PageClipboard(ChromiumClipboard& browser) : browser_(browser) {}
    bool setText(const std::string& text) override {
        if (!userText) return browser_.setText(text);
        browser_.setText(*userText);
        return false;
    }
    std::string text() override { return browser_.text(); }

    std::optional<std::string> userText;

private:
    ChromiumClipboard& browser_;
};

// The whole program below the window: the run controller over the real material, job
// composition, browser session and upload page, driving headless Chromium against the
// practice site. Waits run `speed` times faster than real time.
class PublishRun {
public:
    // `layout`: the upload page the run works, the practice site's copy of it at its address.
    explicit PublishRun(double speed, SiteLayout layout = SiteLayout::Classic)
        : site(dir.str() + "/record.jsonl"),
          profiles(dir.path() / "prog/data/page.ini", layout),
          clock(speed),
          window(controlTable()),
          automation({(dir.path() / "prog/huancun").string(), cdp::BrowserMode::Headless}),
          session({automation, window, dialogs, clock, (dir.path() / "prog").string(),
                   {site.url(layout == SiteLayout::Current ? "/platform/upload/video/frame" : "/video/upload.html"),
                    site.url("/login")},
                   [] { return ScreenSize{1366, 768}; }, &profiles}),
          clipboard(automation, [this] { return session.handle(); }),
          pageClipboard(clipboard),
          material(window, accounts, dir.path() / "prog"),
          composer(window, titles, {}, &profiles),
          watched(session, onTitle),
          page(PageTools{automation, watched, pageClipboard}, &profiles, dir.path() / "prog/data/失败记录"),
          controller(RunEnvironment{clock, window, accounts, RunServices{material, composer, page, redialer, session},
                                    dir.path() / "list",
                                    [this](const fs::path& file, AccountRecord& record) {
                                        record.setText("昵称", nicks[file.stem().string()]);
                                        record.setText("合集", collections[file.stem().string()]);
                                        return true;
                                    },
                                    [](int, int) { return 0; },
                                    &journal}) {
        session.initBrowserEnvironment(InitOrder::StartUp);
        fillCategoryLists(window, CategorySelection{1, 2});
        window.setChecked("选择框_自动循环", false);
        window.setChecked("选择框_切换账号", true);
        window.setChecked("单选框_选择视频_顺序", true);
        window.setText("编辑框_视频间隔", "0");
        window.setText("编辑框_视频间隔1", "0");
        window.setChecked("单选框_自制", true);
        window.setChecked("单选框标签固定", true);
        window.setChecked("单选框_本地封面", true);
    }
    ~PublishRun() { automation.form_close_browsers(); }

    // An account row whose folder holds the named videos, each with a same-name cover.
    void addAccount(const std::string& id, const std::string& nick, const std::vector<std::string>& videos) {
        const int row = accounts.appendRow();
        accounts.setCell(row, kColumnId, id);
        accounts.setCell(row, kColumnNick, nick);
        nicks[id] = nick;
        collections[id];
        accounts.setCell(row, kColumnFolder, (dir.path() / id).string());
        const char* colours[] = {"red", "green", "blue", "yellow"};
        for (const auto& name : videos) {
            const auto video = dir.path() / id / (name + ".mp4");
            makeVideo(video, colours[covers_ % 4]);
            makeCover(dir.path() / id / (name + ".jpg"), colours[covers_++ % 4]);
        }
    }
    // One account with one video, published once, deleted when published.
    void oneVideo(const std::string& name) {
        addAccount("A", "阿一", {name});
        window.setText("编辑框_单账号上传", "1");
        window.setText("编辑框_固定标签", "日常");
        window.setChecked("单选框_删除", true);
    }
    void knobs(const std::string& form) {
        httplib::Client client("127.0.0.1", std::stoi(site.url("").substr(site.url("").rfind(':') + 1)));
        auto result = client.Post("/__control/knobs", form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result && result->status == 200) << form;
    }
    void runToEnd() {
        controller.toggleRun();
        controller.joinWorker();
    }

    TempDir dir;
    PracticeSite site;
    PageProfileSource profiles;
    ScaledClock clock;
    WindowState window;
    AccountTable accounts;
    NoDialogs dialogs;
    cdp::CdpAutomation automation;
    BrowserSession session;
    ChromiumClipboard clipboard;
    PageClipboard pageClipboard;
    TitlePool titles;
    VideoMaterialImpl material;
    JobComposerImpl composer;
    std::function<void(const std::string&)> onTitle;  // each browser title, on the worker
    TitleWatchingBrowser watched;
    UploadPage page;
    NoRedialer redialer;
    std::map<std::string, std::string> nicks;  // as the account files hold them
    std::map<std::string, std::string> collections;  // their "合集"
    PublicationJournal journal{dir.path() / "journal.jsonl"};
    RunController controller;

    // "event reason" of each journal entry.
    std::vector<std::string> journalEvents() const {
        std::vector<std::string> events;
        for (const auto& entry : journal.read())
            events.push_back(entry.reason.empty() ? entry.event : entry.event + " " + entry.reason);
        return events;
    }
    void killBrowser() { killProcessesMentioning((dir.path() / "prog/huancun").string()); }

private:
    int covers_ = 0;
};

}  // namespace clipmill::testing
