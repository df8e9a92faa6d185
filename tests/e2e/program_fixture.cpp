/*
 * Implements the end-to-end fixture. SetUp prepares a program folder holding the built binary and
 * icons, a practice site whose addresses go into endpoints.ini, a classic page.ini and a virtual
 * display. startProgram launches the program as a child process, and ProgramOutput collects its
 * output lines on a background thread. The line-waiting helpers such as waitForLine and startRun
 * dereference that output, so startProgram must come first. Windows are found, clicked and sent
 * keys through xdotool and closed with a WM_DELETE_WINDOW message, and the journal, run log and
 * settings are read back from the data folder as UTF-8.
 */
#include "program_fixture.h"

#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/run_log.h"
#include "engine/publication_journal.h"
#include "support/gbk.h"

namespace clipmill::testing {

namespace fs = std::filesystem;

namespace {

// Backslash-escapes double quotes and backslashes; every other character, control characters
// included, is copied unchanged.
std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Reads the whole file in binary; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Counts lines containing needle, not occurrences, so a line holding it twice counts once.
int countIn(const fs::path& file, const std::string& needle) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos) ++count;
    return count;
}

// The reader polls with a 100 ms timeout so it notices stop_ between reads. Empty results are
// skipped, so blank output lines are never stored.
ProgramOutput::ProgramOutput(ChildProcess& program)
    : program_(program), reader_([this] {
          while (!stop_ && !program_.outputEnded()) {
              std::string line = program_.readLine(100);
              if (line.empty()) continue;
              std::lock_guard lock(mutex_);
              lines_.push_back(std::move(line));
          }
      }) {}

ProgramOutput::~ProgramOutput() {
    stop_ = true;
    reader_.join();
}

// Takes the lock because the reader thread appends to lines_ while tests count.
int ProgramOutput::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Each line is indented by two spaces, for use in failure messages.
std::string ProgramOutput::text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& line : lines_) all += "  " + line + "\n";
    return all;
}

::testing::AssertionResult ProgramOutput::waitFor(const std::string& text, int occurrences,
                                                  std::chrono::milliseconds timeout) const {
    // On timeout, all output captured so far is appended to the failure message.
    auto result = pollUntil([&] { return count(text) >= occurrences; }, timeout);
    if (result) return result;
    return result << "; waiting for " << occurrences << " lines with \"" << text
                  << "\" among what the program wrote:\n" << this->text();
}

void ProgramTest::SetUp() {
    // The folder name holds spaces and double quotes, so every path the program builds from it,
    // and addAccount's JSON escaping, must cope with them.
    programDir = dir.path() / "Clip mill \"demo\" folder";
    fs::create_directories(programDir / "data" / "list");
    fs::copy_file(CLIPMILL_PROGRAM, programDir / "clipmill");
    for (const char* icon : {"clipmill.png", "clipmill.svg"})
        fs::copy_file(fs::path(CLIPMILL_PROGRAM).parent_path() / icon, programDir / icon);
    recordFile = dir.path() / "received.jsonl";
    site = std::make_unique<PracticeSite>(recordFile.string());
    pointAtUploadPage("/video/upload.html");
    // Classic layout by default; useTodaysPage removes this file.
    std::ofstream(programDir / "data" / "page.ini", std::ios::binary) << "[page]\r\nlayout=classic\r\n";
    display = std::make_unique<VirtualDisplay>(1600, 1000);
}

void ProgramTest::pointAtUploadPage(const std::string& path) {
    // Truncates and rewrites endpoints.ini with only the site section, dropping anything written
    // there before.
    std::ofstream(programDir / "data" / "endpoints.ini", std::ios::binary)
        << "[site]\r\nupload=" << site->url(path) << "\r\nlogin=" << site->url("/login")
        << "\r\nidentity=" << site->url("/x/web-interface/nav") << "\r\narchives=" << site->url("/x/web/archives?pn=1&ps=20")
        << "\r\n";
}

void ProgramTest::useTodaysPage() {
    pointAtUploadPage("/platform/upload/video/frame");
    fs::remove(programDir / "data" / "page.ini");
}

void ProgramTest::TearDown() {
    // The output reader goes first, so its thread is joined before the ChildProcess it reads from
    // is destroyed. Then any processes still naming programDir, browsers included, are killed.
    output.reset();
    program.reset();
    killProcessesMentioning(programDir.string());
    display.reset();
    site.reset();
}

fs::path ProgramTest::materialFolder(const std::string& id) const { return programDir / ("素材" + id); }

void ProgramTest::addAccount(const std::string& id, int videos, const std::string& collection) {
    const fs::path folder = materialFolder(id);
    fs::create_directories(folder);
    // Video n of an account holds 100000 + n bytes, so no two videos share a size.
    for (int n = 1; n <= videos; ++n)
        std::ofstream(folder / ("视频" + id + "_" + std::to_string(n) + ".mp4"), std::ios::binary)
            << std::string(100000 + n, 'v');
    // The account file points at the material folder, with both category indexes at 0, empty tags
    // and description, and the given collection.
    std::ofstream(programDir / "data" / "list" / (id + ".json"), std::ios::binary)
        << R"({"昵称":"自动获取","素材目录":")" << jsonEscaped(folder.string()) << R"(","缓存id":")" << id
        << R"(","分类1":0,"分类2":0,"标签":"","简介":"","合集":")" << jsonEscaped(collection) << R"("})";
}

void ProgramTest::writeSettings(const std::vector<std::pair<std::string, std::string>>& textFields,
                                const std::vector<std::string>& chosenRadios) {
    // Written GBK-encoded; the radio section appears only when at least one radio is given, each
    // set to 真.
    std::string text = "[编辑框]\r\n";
    for (const auto& [field, value] : textFields) text += field + "=" + value + "\r\n";
    if (!chosenRadios.empty()) text += "[单选框]\r\n";
    for (const std::string& radio : chosenRadios) text += radio + "=真\r\n";
    std::ofstream(programDir / "data" / "setsoft.ini", std::ios::binary) << utf8ToGbk(text);
}

std::map<std::string, std::string> ProgramTest::programEnvironment() {
    const std::filesystem::path home = dir.path() / "home";
    fs::create_directories(home / "Documents");
    // The agreement marker is written only when disclaimerAccepted is set, and an existing marker
    // is left in place even when it is not.
    if (disclaimerAccepted && !fs::exists(home / "Documents" / "qmxr.dll"))
        dir.write("home/Documents/qmxr.dll", "agreed");
    // The notify-send folder comes first on PATH so it is found before any system one; an unset
    // PATH leaves an empty entry after the colon.
    return {{"HOME", home.string()}, {"PATH", standInNotices() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")}};
}

// The desktop's notifications go to a stand-in of notify-send that writes its arguments down,
// one line each and a blank line after each notification: no notification service runs here.
std::string ProgramTest::standInNotices() {
    const fs::path bin = dir.path() / "bin";
    // Created once per test folder and made executable by its owner only.
    if (!fs::exists(bin / "notify-send")) {
        dir.write("bin/notify-send", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                         noticesFile().string() + "'\necho >> '" + noticesFile().string() + "'\n");
        fs::permissions(bin / "notify-send", fs::perms::owner_all);
    }
    return bin.string();
}

fs::path ProgramTest::noticesFile() const { return dir.path() / "notices.txt"; }

void ProgramTest::startProgram() {
    // The old reader is dropped before the ChildProcess it reads from is replaced.
    output.reset();
    program = std::make_unique<ChildProcess>(std::vector<std::string>{(programDir / "clipmill").string()},
                                             programEnvironment(), ChildProcess::Streams::OutputAndError);
    output = std::make_unique<ProgramOutput>(*program);
}

// Starts another copy with the same environment but no captured output; the caller owns the
// process.
std::unique_ptr<ChildProcess> ProgramTest::startAnotherCopy(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{(programDir / "clipmill").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, programEnvironment());
}

::testing::AssertionResult ProgramTest::waitForLine(const std::string& text, int occurrences,
                                                    std::chrono::milliseconds timeout) {
    return output->waitFor(text, occurrences, timeout);
}

::testing::AssertionResult ProgramTest::waitForAccountList(int accounts) {
    return waitForLine("account list loaded: " + std::to_string(accounts) + " accounts");
}

::testing::AssertionResult ProgramTest::startRun() {
    // Counting before the key press means a run that started earlier cannot satisfy the wait: one
    // line more than before is needed.
    const int before = output->count("run started");
    pressHotKey();
    return waitForLine("run started", before + 1);
}

::testing::AssertionResult ProgramTest::stopRun() {
    const int before = output->count("run ended");
    pressHotKey();
    return waitForLine("run ended", before + 1);
}

int ProgramTest::passesSoFar() const { return output->count("run pass ended"); }

::testing::AssertionResult ProgramTest::waitForPasses(int before, int passes) {
    // Waits up to 60 s for passes more pass-end lines than the count taken before.
    return waitForLine("run pass ended", before + passes, std::chrono::seconds(60));
}

std::string ProgramTest::xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string out = runAndRead(argv, 5000);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string ProgramTest::waitForWindow(const std::string& name, int timeoutMs) {
    std::string found;
    // Polls every 50 ms for a visible window whose name starts with name. It returns only the
    // first id found, or an empty string on timeout.
    pollUntil([&] { return !(found = xdotool({"search", "--onlyvisible", "--name", "^" + name})).empty(); },
              std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(50));
    return found.substr(0, found.find('\n'));
}

::testing::AssertionResult ProgramTest::windowShows(const std::string& name) {
    if (!waitForWindow(name, kWindowWaitMs).empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "no window \"" << name << "\" after " << kWindowWaitMs << " ms";
    if (program) {
        // wait(0) gives a non-negative status only once the program has ended, and that status is
        // then added to the message.
        const int exitCode = program->wait(0);
        if (exitCode >= 0) failure << "; the program ended with " << exitCode;
    }
    failure << "; windows shown:\n" << xdotool({"search", "--onlyvisible", "--name", ".", "getwindowname", "%@"});
    if (output) failure << "\nwhat the program wrote:\n" << output->text();
    return failure;
}

void ProgramTest::clickInWindow(const std::string& window, int x, int y) {
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void ProgramTest::pressHotKey() { xdotool({"key", "ctrl+alt+k"}); }

void ProgramTest::closeFromTitleBar(const std::string& window) {
    // Opens a separate connection to the virtual display and sends the close request a title bar's
    // close button produces, so the program's own close handling runs.
    Display* x = XOpenDisplay(display->name().c_str());
    ASSERT_NE(x, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(x);
}

int ProgramTest::waitForExit(int timeoutMs) { return program->wait(timeoutMs); }

void ProgramTest::killProgram() {
    ::kill(program->pid(), SIGKILL);
    program->wait(5000);
    output.reset();
    program.reset();
}

// Kills any process whose command line names the huancun profile folders.
void ProgramTest::killBrowsers() { killProcessesMentioning((programDir / "huancun").string()); }

std::vector<std::string> ProgramTest::journalEvents() const {
    std::vector<std::string> events;
    for (const auto& entry : PublicationJournal(programDir / "data" / "发布记录.jsonl").read())
        events.push_back(entry.reason.empty() ? entry.event : entry.event + " " + entry.reason);
    return events;
}

std::string ProgramTest::readLog() const {
    // The log's file name comes from the current local time through RunLog::fileName, and the file
    // is read as GBK and returned as UTF-8.
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return gbkToUtf8(readFile(programDir / "data" / fs::u8path(RunLog::fileName(local))));
}

std::string ProgramTest::settingsText() const { return gbkToUtf8(readFile(programDir / "data" / "setsoft.ini")); }

}  // namespace clipmill::testing
