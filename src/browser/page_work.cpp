/*
 * Carries out the element operations of one publication. Each operation resolves a role's selector
 * candidates against the live page, acts on the chosen selector through the browser automation,
 * and records a miss under the role, the current step and the action when nothing matched or the
 * call did not return 1. Only the first failure reason a step gives is kept. The page snapshot is
 * taken at most once, when the give-up limit first trips or a caller asks for it.
 */
#include "browser/page_work.h"

#include "browser/interrupt.h"
#include "support/random.h"

namespace clipmill {

PageWork::PageWork(PageTools& tools, const UploadJob& job, PublishContext& context,
                   std::shared_ptr<const PageProfile> profile)
    : tools_(tools), job_(job), context_(context), profile_(std::move(profile)) {
    // Values of page.ini that were ignored head the trace, so the record shows them beside the
    // misses they may explain.
    trace_.notes = profile_->problems();
}

int PageWork::draw(int low, int high) { return tools_.draw ? tools_.draw(low, high) : randomInclusive(low, high); }

// Once the limit has passed this stays true on every later call; the snapshot is taken only on the
// first.
bool PageWork::givingUp() {
    if (!context_.giveUpNow()) return false;
    if (!gaveUp_) takeSnapshot();
    gaveUp_ = true;
    return true;
}

// Stop is looked at first, so a stopped run ends without a failure reason; only the give-up limit
// records one, naming the limit in seconds.
bool PageWork::goOn() {
    if (stopped()) return false;
    if (!givingUp()) return true;
    fail(givenUpFailure(context_.giveUpSeconds));
    return false;
}

SelectorMatch resolveSelector(BrowserAutomation& automation, int handle, const std::vector<std::string>& candidates) {
    // With zero or one candidate the page is not asked: count -1 keeps matched() true and leaves
    // counting to count(). An empty list gives an empty selector.
    if (candidates.size() <= 1) {
        const std::string only = candidates.empty() ? std::string() : candidates.front();
        return {only, only, -1};
    }
    std::string tried;
    for (const std::string& candidate : candidates) {
        const int count = automation.form_dom_count(handle, candidate);
        if (count > 0) return {candidate, candidate, count};
        // The miss names every candidate tried, e.g. "a || b".
        tried += (tried.empty() ? "" : " || ") + candidate;
    }
    // Count 0 makes matched() false, so click and readText trace a miss without touching the page.
    return {candidates.front(), tried, 0};
}

SelectorMatch PageWork::resolve(const char* role) {
    SelectorMatch match = resolveSelector(automation(), handle_, profile_->candidates(role));
    if (match.count > 0) trace_.matched(role, match.selector);
    return match;
}

int PageWork::count(const SelectorMatch& match) {
    return match.count >= 0 ? match.count : automation().form_dom_count(handle_, match.selector);
}

void PageWork::missed(const char* role, const std::string& named, int position, const char* action) {
    trace_.miss({role, named, position, step_, action});
}

// Only an automation result of 1 is success; 0 or any other value is a miss.
bool PageWork::check(int result, const char* role, const SelectorMatch& match, int position, const char* action) {
    if (result == 1) return true;
    missed(role, match.named, position, action);
    return false;
}

std::string PageWork::missedSelector(const char* role) const {
    // Walking newest first makes the last miss of the role win.
    for (auto m = trace_.misses.rbegin(); m != trace_.misses.rend(); ++m)
        if (m->role == role) return m->selector;
    return profile_->selector(role);
}

bool PageWork::click(const char* role, const SelectorMatch& match, int position) {
    if (!match.matched()) return check(0, role, match, position, "click");
    return check(automation().form_dom_click(handle_, match.selector, position), role, match, position, "click");
}

bool PageWork::present(const char* role) {
    const SelectorMatch match = resolve(role);
    // A single uncounted candidate is checked for existence instead.
    if (match.count >= 0) return match.count > 0;
    return automation().form_dom_isexist(handle_, match.selector) == 1;
}

std::string PageWork::readText(const char* role, int position) {
    const SelectorMatch match = resolve(role);
    std::optional<std::string> text;
    if (match.matched()) text = automation().form_dom_findtext(handle_, match.selector, position);
    if (!text) missed(role, match.named, position, "text");
    return text.value_or("");
}

void PageWork::handOver(int chooser, const std::string& path, const char* role) {
    const int taken = automation().form_upload_file(handle_, chooser, path);
    if (taken != 1) missed(role, kFileInputs, 0, "file");
}

void PageWork::fail(const FailureReason& reason) {
    if (failure_.word.empty()) failure_ = reason;
}

PageSnapshot snapshotPage(BrowserAutomation& automation, int handle) {
    PageSnapshot snapshot;
    // A handle of 0 or less means no browser is open, so the snapshot stays not taken.
    if (handle <= 0) return snapshot;
    StopSignal never;
    // The scope uses a signal that never fires, so the address, HTML and screenshot are still read
    // after Stop.
    InterruptScope unstoppable(never);
    snapshot.address = automation.form_get_page_url(handle);
    // An empty address means the browser does not answer; HTML and picture are then not asked for.
    if (snapshot.address.empty()) return snapshot;
    snapshot.taken = true;
    snapshot.html = automation.form_get_html(handle);
    snapshot.png = automation.form_capture_screenshot(handle);
    return snapshot;
}

void PageWork::takeSnapshot() {
    if (!snapshot_.taken) snapshot_ = snapshotPage(automation(), handle_);
}

}  // namespace clipmill
