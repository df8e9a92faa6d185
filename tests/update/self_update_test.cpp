// The update check and the self-update against a practice copy of the maker's server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "fixtures/maker_server.h"
#include "fixtures/poll_until.h"
#include "fixtures/practice_http_server.h"
#include "fixtures/recording_dialogs.h"
#include "fixtures/recording_startup_view.h"
#include "fixtures/scoped_env.h"
#include "fixtures/temp_dir.h"
#include "net/digest.h"
#include "net/segmented_downloader.h"
#include "settings/control_table.h"
#include "settings/window_state.h"
#include "update/self_update.h"

namespace clipmill {
namespace {

namespace fs = std::filesystem;
using testing::MakerServer;
using testing::PracticeHttpServer;
using testing::RecordingDialogs;
using testing::RecordingStartupView;
using testing::TempDir;

// checkVersion compares the given text with the running version, 8.8, as exact text. Only "8.8"
// gives "1". "8.80" is equal as a number but differs as text, so it gives "0", and so do the lower
// "8.7", the empty string and " 8.8" with a leading space.
TEST(UpdateTexts, VersionsCompareAsText) {
    EXPECT_EQ(checkVersion("8.8"), "1");
    for (const char* other : {"8.80", "8.7", "", " 8.8"}) EXPECT_EQ(checkVersion(other), "0") << other;
}

// progressText shows both byte counts in kb (bytes / 1024) and the share as a percentage, with no
// trailing zeros and at most thirteen significant digits.
TEST(UpdateTexts, ProgressWithUpToThirteenDigits) {
    EXPECT_EQ(progressText(2048, 4096), "已下载：2kb/4kb\r\n进度：50%");
    EXPECT_EQ(progressText(4096, 4096), "已下载：4kb/4kb\r\n进度：100%");
    // 1536 / 1024 = 1.5 kb, and 1536 / 4096 = 0.375, which prints as 37.5%.
    EXPECT_EQ(progressText(1536, 4096), "已下载：1.5kb/4kb\r\n进度：37.5%");
    // 1 / 1024 = 0.0009765625 kb is exact and printed whole. 1 / 3072 * 100 = 0.032552083333… is
    // cut to thirteen significant digits.
    EXPECT_EQ(progressText(1, 3072), "已下载：0.0009765625kb/3kb\r\n进度：0.03255208333333%");
}

// What another program looking at the program folder could find under one name while an
// update runs: whether the name ever appeared, and whether it ever named a file that was not
// yet the whole, executable release.
class NameWatch {
public:
    // The watching thread starts in the initializer list. That is correct only because thread_ is
    // declared after file_, wholeSize_ and the three flags, so they are initialized before watch()
    // reads them.
    NameWatch(fs::path file, std::uintmax_t wholeSize)
        : file_(std::move(file)), wholeSize_(wholeSize), thread_([this] { watch(); }) {}
    // Stopping in the destructor joins the thread even when a failed ASSERT leaves the test early.
    ~NameWatch() { stop(); }
    // Tests call stop() before reading seen() or seenUnfinished(), so no later sample can change
    // the answer. A second call does nothing, because the thread is no longer joinable after the
    // first join.
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool seen() const { return seen_; }
    bool seenUnfinished() const { return seenUnfinished_; }

private:
    // Samples the name about once a millisecond. stat follows symbolic links, so a link counts by
    // its target.
    void watch() {
        while (!done_) {
            struct stat info {};
            if (::stat(file_.c_str(), &info) == 0) {
                seen_ = true;
                // A sample counts as unfinished if the owner has no execute bit or the size
                // differs from the whole release.
                if ((info.st_mode & S_IXUSR) == 0 || static_cast<std::uintmax_t>(info.st_size) != wholeSize_)
                    seenUnfinished_ = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    fs::path file_;
    std::uintmax_t wholeSize_;
    // These three flags are atomics because the watching thread writes them while the test thread
    // reads them.
    std::atomic<bool> done_{false};
    std::atomic<bool> seen_{false};
    std::atomic<bool> seenUnfinished_{false};
    std::thread thread_;
};

// Places the running test program in `dir` under `name`: a hard link where the file system
// allows it, else a symbolic link.
void linkRunningProgram(const fs::path& dir, const std::string& name) {
    // On Linux, /proc/self/exe resolves to the running test binary. read_symlink throws if it
    // cannot be read.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::error_code ec;
    // A hard link fails when the temporary folder is on a different file system from the test
    // binary. The error code catches that failure so the symbolic link can be tried next, and that
    // second attempt throws if it fails too.
    fs::create_hard_link(self, dir / name, ec);
    if (ec) fs::create_symlink(self, dir / name);
}

class SelfUpdateTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order. dir comes before home, so dir.str() is ready
    // when HOME is pointed at it. clock and stop come before waiter. With HOME set to the
    // temporary folder, the desktop launcher lands in dir/Desktop.
    SelfUpdateTest() : home("HOME", dir.str()), waiter(clock, stop) {
        // The probe body is exactly "ok". A server answering "ok\n" is passed over (see
        // TheFirstServerThatAnswersOkServes).
        server.write("test.txt", "ok");
        // The release is 3 * 1024 * 1024 + 17 = 3,145,745 bytes of 'r'.
        release = std::string(3 * 1024 * 1024 + 17, 'r');
        server.write("new/clipmill-8.9", release);
    }
    // `packageKeys`: more members of the index, written after the program file's.
    void publishIndex(const std::string& version, const std::string& sha256,
                      const std::string& fileName = "clipmill-8.9", std::string address = "",
                      const std::string& packageKeys = "") {
        // By default the index points at the release written in the constructor.
        if (address.empty()) address = server.url("new/clipmill-8.9");
        // The JSON is built by plain concatenation with no escaping, so every value must be free
        // of quotes and backslashes. packageKeys goes just before the closing brace and therefore
        // has to begin with a comma.
        server.write("clipmill/index.json", R"({"版本":")" + version + R"(","更新说明":"修复了上传","文件名":")" +
                                                fileName + R"(","下载地址":")" + address + R"(","sha256":")" + sha256 +
                                                "\"" + packageKeys + "}");
    }
    std::size_t countOf(const std::string& event) const {
        // Counts on a snapshot copy of the recorded events.
        const auto events = view.events();
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
    // A portable copy by default: the program folder is the program file's own.
    SelfUpdate makeUpdate(std::vector<std::string> servers, std::optional<ProgramFolder> folder = std::nullopt) {
        // Log lines can be written while the test thread reads them, so every access to logLines
        // goes through logMutex.
        auto log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        };
        // Servers are tried under the name "clipmill", which is why the index lives at
        // clipmill/index.json. The SelfUpdate holds the fixture's view, dialogs, downloader and
        // waiter, so it must not outlive the fixture.
        return SelfUpdate({UpdateServers{std::move(servers), "clipmill"},
                           folder.value_or(ProgramFolder{dir.path() / "app", dir.path() / "app"}), log, view, dialogs,
                           downloader, waiter});
    }
    // Returns a copy taken under the lock, so callers never read the vector while it is being
    // appended to.
    std::vector<std::string> loggedLines() {
        std::lock_guard lock(logMutex);
        return logLines;
    }

    TempDir dir;
    testing::ScopedEnv home;
    MakerServer server;
    std::string release;
    RecordingStartupView view;
    RecordingDialogs dialogs;
    SystemClock clock;
    StopSignal stop;
    Waiter waiter;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    // Members are destroyed in reverse order, so the downloader goes first while the view, dialogs
    // and log it was handed still exist.
    net::SegmentedDownloader downloader;
};

TEST_F(SelfUpdateTest, ANewerVersionIsDownloadedCheckedAndOfferedToStart) {
    // The portable program folder dir/app must exist before the download is written into it.
    fs::create_directories(dir.path() / "app");
    publishIndex("8.9", net::sha256Hex(release));
    dialogs.defaultAnswer = true;
    SelfUpdate update = makeUpdate({server.baseUrl()});
    // The watch starts before the update, so every moment the release's name exists is sampled.
    NameWatch watch(dir.path() / "app" / "clipmill-8.9", release.size());
    update.startupUpdateStep();
    // Waits for "open shown" because the download finishes after startupUpdateStep returns.
    ASSERT_TRUE(view.waitFor("open shown"));
    watch.stop();
    EXPECT_TRUE(watch.seen());
    EXPECT_FALSE(watch.seenUnfinished()) << "the release's name stood for a file not yet checked and executable";

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, RecordingDialogs::Kind::OkCancel);
    EXPECT_EQ(dialogs.shown[0].title, "发现新版本，是否更新");
    EXPECT_EQ(dialogs.shown[0].text, "发现新版本：v8.9，更新内容：\r\n修复了上传");
    const fs::path file = dir.path() / "app" / "clipmill-8.9";
    EXPECT_EQ(net::sha256FileHex(file.string()), net::sha256Hex(release));
    EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
    const auto events = view.events();
    // The first server in the list is labelled 华北多线. The window is brought back before the
    // download starts.
    EXPECT_EQ(events[0], "part0=版本v8.8");
    EXPECT_EQ(events[1], "part1=华北多线服务器正常");
    EXPECT_EQ(events[2], "window back");
    EXPECT_EQ(events[3], "label=开始更新");
    EXPECT_EQ(events[4], "open=打开：clipmill-8.9");
    // The last progress label before 更新结束 shows the whole release size twice, which means 100%.
    EXPECT_EQ(events[events.size() - 3], "label=" + progressText(release.size(), release.size()));
    EXPECT_EQ(events[events.size() - 2], "label=更新结束");
    EXPECT_EQ(events.back(), "open shown");
    EXPECT_TRUE(fs::exists(dir.path() / "Desktop" / "Clipmill.desktop"));
    // The second milestone embeds checkVersion's "0" for the published 8.9.
    const std::vector<std::string> milestones{"显示版本号8.8", "版本检查结果1是最新版：0", "启动升级程序检查",
                                              "升级文件获取到数据", "提醒用户升级"};
    EXPECT_EQ(loggedLines(), milestones);
}

// When the published version matches, the hash is never needed. Only the version part is shown: no
// server label, no dialog.
TEST_F(SelfUpdateTest, TheSameVersionAsksNothing) {
    publishIndex("8.8", "");
    makeUpdate({server.baseUrl()}).startupUpdateStep();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(view.events(), std::vector<std::string>{"part0=版本v8.8"});
    EXPECT_EQ(loggedLines(), (std::vector<std::string>{"显示版本号8.8", "版本检查结果1是最新版：1"}));
}

// Declining the OkCancel dialog means the release address is never requested.
TEST_F(SelfUpdateTest, CancelDownloadsNothing) {
    publishIndex("8.9", net::sha256Hex(release));
    dialogs.defaultAnswer = false;
    makeUpdate({server.baseUrl()}).startupUpdateStep();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(server.requests("/new/clipmill-8.9").empty());
}

// Port 1 on loopback refuses connections, and wrongProbe answers "ok\n" instead of "ok", so the
// third server serves. The label follows the list position: in the first run this server is third
// and labelled 上海, in the second it is second and labelled 广州. The index is fetched once, only
// from the chosen server.
TEST_F(SelfUpdateTest, TheFirstServerThatAnswersOkServes) {
    MakerServer wrongProbe;
    wrongProbe.write("test.txt", "ok\n");
    publishIndex("8.9", net::sha256Hex(release));
    SelfUpdate update = makeUpdate({"http://127.0.0.1:1/", wrongProbe.baseUrl(), server.baseUrl()});
    update.runUpdate();
    EXPECT_EQ(view.events().at(0), "part1=上海服务器正常");
    EXPECT_EQ(server.requests("/clipmill/index.json").size(), 1u);

    SelfUpdate second = makeUpdate({"http://127.0.0.1:1/", server.baseUrl()});
    second.runUpdate();
    // view is shared by both updates, so back() is the second run's label.
    EXPECT_EQ(view.events().back(), "part1=广州服务器正常");
}

TEST_F(SelfUpdateTest, AReleaseWithAnotherHashIsDeletedAndNeverOffered) {
    fs::create_directories(dir.path() / "app");
    // Sixty-four zeros cannot match the release, so the check fails after download.
    publishIndex("8.9", std::string(64, '0'));
    dialogs.defaultAnswer = true;
    SelfUpdate update = makeUpdate({server.baseUrl()});
    NameWatch watch(dir.path() / "app" / "clipmill-8.9", release.size());
    update.runUpdate();
    ASSERT_TRUE(view.waitFor(std::string("label=") + SelfUpdate::kFailedText));
    watch.stop();
    // The release's name never appeared, not even briefly, and the folder is left empty.
    EXPECT_FALSE(watch.seen()) << "a release that failed its check appeared under its name";
    EXPECT_TRUE(fs::is_empty(dir.path() / "app")) << "nothing of it is left";
    EXPECT_FALSE(update.openLatest());
    const auto events = view.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "open shown"), 0);
}

TEST_F(SelfUpdateTest, ADownloadAddressThatAnswersAnErrorSaysSo) {
    fs::create_directories(dir.path() / "app");
    PracticeHttpServer files;
    // The maker server's missing path and these three routes give four addresses that all answer
    // with errors.
    for (int status : {403, 500, 503}) files.route("/" + std::to_string(status), {.status = status, .body = "no"});
    const std::string addresses[] = {server.url("missing"), files.url("/403"), files.url("/500"), files.url("/503")};
    dialogs.defaultAnswer = true;
    const std::string failed = std::string("label=") + SelfUpdate::kFailedText;
    std::size_t expected = 0;
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        publishIndex("8.9", net::sha256Hex(release), "clipmill-8.9", address);
        // Alive until its download's last report: that report arrives on the downloader's thread.
        SelfUpdate update = makeUpdate({server.baseUrl()});
        update.runUpdate();
        ++expected;
        // view is shared by every run, so the expected count of failure labels grows by one per
        // address.
        EXPECT_TRUE(testing::pollUntil([&] { return countOf(failed) == expected; }, std::chrono::seconds(10)))
            << "still on screen: " << view.events().back();
        EXPECT_TRUE(fs::is_empty(dir.path() / "app"));
    }
    EXPECT_EQ(countOf("open shown"), 0u);
}

// "../evil" would resolve to dir/evil. It is refused, and nothing is written outside dir/app.
TEST_F(SelfUpdateTest, AnIndexFileNameWithAFolderIsRefused) {
    fs::create_directories(dir.path() / "app");
    publishIndex("8.9", net::sha256Hex(release), "../evil");
    dialogs.defaultAnswer = true;
    makeUpdate({server.baseUrl()}).runUpdate();
    EXPECT_EQ(view.events().back(), std::string("label=") + SelfUpdate::kFailedText);
    EXPECT_FALSE(fs::exists(dir.path() / "evil"));
}

// A missing sha256 key and an empty one both fail before the user is asked, and the release is
// never downloaded.
TEST_F(SelfUpdateTest, AnIndexWithoutAHashOffersNothing) {
    fs::create_directories(dir.path() / "app");
    dialogs.defaultAnswer = true;
    const std::string withoutKey =
        R"({"版本":"8.9","更新说明":"x","文件名":"clipmill-8.9","下载地址":")" + server.url("new/clipmill-8.9") + "\"}";
    for (const bool keyPresent : {false, true}) {
        SCOPED_TRACE(keyPresent ? "empty sha256" : "no sha256");
        if (keyPresent)
            publishIndex("8.9", "");
        else
            server.write("clipmill/index.json", withoutKey);
        SelfUpdate update = makeUpdate({server.baseUrl()});
        update.runUpdate();
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(view.events().back(), std::string("label=") + SelfUpdate::kFailedText);
    }
    EXPECT_TRUE(server.requests("/new/clipmill-8.9").empty());
    EXPECT_TRUE(fs::is_empty(dir.path() / "app"));
}

// The hash is given in upper case and still matches, so the comparison ignores case. A name with
// no extension ends up as one regular, executable file.
TEST_F(SelfUpdateTest, AReleaseNameWithoutAnExtensionIsAFile) {
    fs::create_directories(dir.path() / "app");
    std::string upperHash = net::sha256Hex(release);
    // The cast to unsigned char keeps std::toupper defined for every char value.
    for (char& c : upperHash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    publishIndex("8.9", upperHash, "clipmill");
    dialogs.defaultAnswer = true;
    SelfUpdate update = makeUpdate({server.baseUrl()});
    update.runUpdate();
    ASSERT_TRUE(view.waitFor("open shown")) << view.events().back();
    const fs::path file = dir.path() / "app" / "clipmill";
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(net::sha256FileHex(file.string()), net::sha256Hex(release));
    EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
    // Exactly one entry means no partial download file survived next to the release.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "app"), fs::directory_iterator()), 1)
        << "no download file is left beside it";
    EXPECT_EQ(update.updateFilePath(), file);
}

// Whatever the download holds, the program folder's entry of the running program stays the
// running program.
TEST_F(SelfUpdateTest, TheRunningProgramsOwnFileIsNeverReplaced) {
    fs::create_directories(dir.path() / "app");
    // The release's name in the program folder is made to be the running test binary itself.
    linkRunningProgram(dir.path() / "app", "clipmill-8.9");
    dialogs.defaultAnswer = true;
    const std::string failed = std::string("label=") + SelfUpdate::kFailedText;
    std::size_t expected = 0;
    // One hash matches the download and one does not. Both runs must end in the failure label.
    for (const std::string& sha256 : {net::sha256Hex(release), std::string(64, '0')}) {
        SCOPED_TRACE(sha256);
        publishIndex("8.9", sha256);
        SelfUpdate update = makeUpdate({server.baseUrl()});
        update.runUpdate();
        ++expected;
        EXPECT_TRUE(testing::pollUntil([&] { return countOf(failed) == expected; }, std::chrono::seconds(10)))
            << "shown: " << view.events().back();
        // Whichever hash was published, the name still refers to the same file as /proc/self/exe.
        EXPECT_TRUE(fs::equivalent(dir.path() / "app" / "clipmill-8.9", "/proc/self/exe"));
        EXPECT_FALSE(update.openLatest());
    }
    EXPECT_EQ(countOf("open shown"), 0u);
}

// Plain http reaches only this machine; 0.0.0.0 does too, yet is not a loopback address, so it
// stands here for an address elsewhere.
TEST_F(SelfUpdateTest, PlainHttpIsOnlyForThisMachine) {
    fs::create_directories(dir.path() / "app");
    const std::string elsewhere = "http://0.0.0.0:" + server.baseUrl().substr(server.baseUrl().rfind(':') + 1);
    dialogs.defaultAnswer = true;
    // The refusal label is the failure text and the plain-http text joined by CRLF.
    const std::string refused = std::string("label=") + SelfUpdate::kFailedText + "\r\n" + SelfUpdate::kPlainHttpText;

    publishIndex("8.9", net::sha256Hex(release));
    SelfUpdate fromElsewhere = makeUpdate({elsewhere});
    fromElsewhere.startupUpdateStep();
    // Not even the probe is sent to the refused server.
    EXPECT_TRUE(server.requests().empty()) << "no request goes to a plain http server elsewhere";
    EXPECT_EQ(countOf(refused), 1u);

    // This time the index comes from loopback but the download address does not. The update is
    // refused before any dialog, and nothing is downloaded.
    publishIndex("8.9", net::sha256Hex(release), "clipmill-8.9", elsewhere + "new/clipmill-8.9");
    SelfUpdate downloadFromElsewhere = makeUpdate({server.baseUrl()});
    downloadFromElsewhere.runUpdate();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(view.events().back(), refused);
    EXPECT_TRUE(server.requests("/new/clipmill-8.9").empty());
    EXPECT_TRUE(fs::is_empty(dir.path() / "app"));
}

// A copy installed by the package: its program file lies in a folder the user may not write,
// its program folder is in the user's data folder. A stand-in for the desktop's opener records
// what it is handed.
class InstalledUpdateTest : public SelfUpdateTest {
protected:
    // dir/bin is put first on PATH, so the fake xdg-open is found before any real one. folder's
    // program file directory is dir/usr/bin, and its program folder is dir/share/clipmill.
    InstalledUpdateTest()
        : path("PATH", (dir.path() / "bin").string() + ":" + std::getenv("PATH")),
          folder{dir.path() / "share" / "clipmill", dir.path() / "usr" / "bin"} {
        // The fake opener writes each argument on its own line to opened.part, then renames it to
        // opened. A test polling for opened therefore only sees a finished file.
        dir.write("bin/xdg-open", "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"" +
                                      (dir.path() / "opened.part").string() + "\"\nmv \"" +
                                      (dir.path() / "opened.part").string() + "\" \"" +
                                      (dir.path() / "opened").string() + "\"\n");
        fs::permissions(dir.path() / "bin" / "xdg-open", fs::perms(0755));
        // These stand for the installed files. listing compares them before and after to show
        // nothing in usr/bin was touched.
        dir.write("usr/bin/clipmill", "the installed program");
        dir.write("usr/bin/clipmill.png", "its picture");
        fs::create_directories(folder.path);
        package = std::string(2 * 1024 * 1024 + 5, 'p');
        server.write("new/clipmill_8.9_amd64.deb", package);
        dialogs.defaultAnswer = true;
    }
    // Returns a fragment that starts with a comma, carrying the deb, deb_url and deb_sha256
    // members. An empty name or hash gives an empty member.
    std::string packageKeys(const std::string& sha256, const std::string& name = "clipmill_8.9_amd64.deb",
                            std::string address = "") const {
        if (address.empty()) address = server.url("new/clipmill_8.9_amd64.deb");
        return R"(,"deb":")" + name + R"(","deb_url":")" + address + R"(","deb_sha256":")" + sha256 + "\"";
    }
    // Each entry is its relative path plus its size, or 0 for anything that is not a regular file.
    // Using a set makes the comparison independent of directory order.
    std::set<std::string> listing(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string() + " " +
                         std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
        return names;
    }

    testing::ScopedEnv path;
    ProgramFolder folder;
    std::string package;
};

TEST_F(InstalledUpdateTest, ThePackageIsDownloadedCheckedAndHandedToThePackageInstaller) {
    // The index names both the program file and the package. An installed copy must take the
    // package.
    publishIndex("8.9", net::sha256Hex(release), "clipmill-8.9", "", packageKeys(net::sha256Hex(package)));
    const auto programFolderBefore = listing(folder.programFileDir);
    SelfUpdate update = makeUpdate({server.baseUrl()}, folder);
    update.startupUpdateStep();
    ASSERT_TRUE(view.waitFor("open shown")) << view.events().back();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "发现新版本：v8.9，更新内容：\r\n修复了上传");
    // The package is downloaded into the program folder's update subfolder, not next to the
    // program file.
    const fs::path file = folder.path / "update" / "clipmill_8.9_amd64.deb";
    EXPECT_EQ(update.updateFilePath(), file);
    EXPECT_EQ(net::sha256FileHex(file.string()), net::sha256Hex(package));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no download file is left beside it";
    EXPECT_TRUE(server.requests("/new/clipmill-8.9").empty()) << "the program file is no update for a package";
    EXPECT_FALSE(fs::exists(dir.path() / "Desktop" / "Clipmill.desktop")) << "a package needs no launcher";
    EXPECT_EQ(countOf("open=打开：clipmill_8.9_amd64.deb"), 1u);

    ASSERT_TRUE(update.openLatest());
    // The opener runs on its own, so the test polls for its output file.
    ASSERT_TRUE(testing::pollUntilExists(dir.path() / "opened", std::chrono::seconds(10)));
    EXPECT_EQ(dir.read("opened"), file.string() + "\n") << "the opener gets the package and nothing else";
    EXPECT_EQ(listing(folder.programFileDir), programFolderBefore);
}

// What cannot be checked or does not match is not offered, and the opener is never called.
TEST_F(InstalledUpdateTest, APackageThatCannotBeCheckedIsNeverOffered) {
    const std::string failed = std::string("label=") + SelfUpdate::kFailedText;
    const std::string hash = net::sha256Hex(package);
    const std::string elsewhere = "http://0.0.0.0:" + server.baseUrl().substr(server.baseUrl().rfind(':') + 1);
    // Each case publishes a different set of package keys over the same valid program-file
    // members.
    struct Case {
        const char* name;
        std::string keys;
        std::string shown;  // the last text of the label
        bool asked;         // the user was asked before it failed
    } cases[] = {
        {"no package keys", "", failed + "\r\n" + SelfUpdate::kPackageNeededText, false},
        {"no package hash", packageKeys(""), failed + "\r\n" + SelfUpdate::kPackageNeededText, false},
        {"no package name", packageKeys(hash, ""), failed + "\r\n" + SelfUpdate::kPackageNeededText, false},
        {"plain http elsewhere", packageKeys(hash, "clipmill_8.9_amd64.deb", elsewhere + "new/clipmill_8.9_amd64.deb"),
         failed + "\r\n" + SelfUpdate::kPlainHttpText, false},
        {"a name with a folder", packageKeys(hash, "../clipmill_8.9_amd64.deb"), failed, true},
        {"another hash", packageKeys(std::string(64, '0')), failed, true},
    };
    const auto programFolderBefore = listing(folder.programFileDir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // dialogs is shared by all cases, so it is cleared before each one.
        dialogs.shown.clear();
        publishIndex("8.9", net::sha256Hex(release), "clipmill-8.9", "", c.keys);
        SelfUpdate update = makeUpdate({server.baseUrl()}, folder);
        update.runUpdate();
        // Polls until the label's last text is this case's text.
        EXPECT_TRUE(testing::pollUntil([&] { return view.events().back() == c.shown; }, std::chrono::seconds(10)))
            << "shown: " << view.events().back();
        EXPECT_EQ(dialogs.shown.size(), c.asked ? 1u : 0u);
        EXPECT_FALSE(update.openLatest());
        EXPECT_FALSE(fs::exists(folder.path / "update" / "clipmill_8.9_amd64.deb"));
    }
    // No case ever falls back to downloading the program file.
    EXPECT_TRUE(server.requests("/new/clipmill-8.9").empty());
    EXPECT_EQ(countOf("open shown"), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "opened"));
    EXPECT_FALSE(fs::exists(folder.path / "clipmill_8.9_amd64.deb"));
    EXPECT_EQ(listing(folder.programFileDir), programFolderBefore);
}

// The loop puts current and newest version into part 3 of 状态条1, and picks up a republished index
// on a later round.
TEST_F(SelfUpdateTest, TheVersionLoopShowsCurrentAndNewestEveryMinute) {
    publishIndex("8.9", "");
    WindowState window(controlTable());
    FakeClock fake;
    StopSignal loopStop;
    // The loop's waiter runs on a fake clock and its own stop signal, separate from the fixture's.
    Waiter loopWaiter(fake, loopStop);
    // The loop runs on its own thread because it only returns once stop is requested.
    std::thread loop([&] { showVersionLoop(UpdateServers{{server.baseUrl()}, "clipmill"}, window, loopWaiter); });
    auto versionsShown = [&](const std::string& text) {
        return testing::pollUntil([&] { return window.statusPart("状态条1", 3) == text; }, std::chrono::seconds(5))
               << "shown: " << window.statusPart("状态条1", 3);
    };
    EXPECT_TRUE(versionsShown("当前：8.8   最新版：8.9"));
    publishIndex("8.8", "");
    EXPECT_TRUE(versionsShown("当前：8.8   最新版：8.8"));
    // Requesting the stop before join is required; otherwise the join never returns.
    loopStop.request();
    loop.join();
    // The fake clock stands at 66,000 ms or more when the loop ends. The waits between rounds ran
    // on fake time, not on real sleeps.
    EXPECT_GE(fake.now(), Millis(66000));
}

// An empty server list sends no request, not even a probe, and shows no dialog.
TEST_F(SelfUpdateTest, NoServersMeansNoRequestAndNoPrompt) {
    makeUpdate({}).startupUpdateStep();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace clipmill
