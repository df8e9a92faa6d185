/*
 * Helpers that fill the upload form through PageWork: check that a file exists, clear and retype a
 * field, paste text into an editor, and pick a drop-down entry by its text. Element calls go
 * through work.check with their role, selector, position and action. Each pause goes through
 * work.wait, whose false result the helpers pass on as a stop. waitUntil is the shared poll,
 * checking every kLookMs up to a limit.
 */
#include "browser/form_steps.h"

#include <filesystem>

namespace clipmill {

namespace {
constexpr int kCtrl = 2;
constexpr int kLookMs = 250;
constexpr int kListOpensMs = 3000;
}  // namespace

bool isUsableFile(const std::string& path) {
    std::error_code ec;
    // An empty path is refused before touching the disk. A stat error counts as unusable, and so
    // do directories.
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

bool retypeField(PageWork& work, const char* role, const std::string& text) {
    auto& browser = work.automation();
    const SelectorMatch field = work.resolve(role);
    const int pos = work.position(role);
    // The value is cleared, then the text is cleared, then the new text is typed, with 1 s after
    // each. A stop during any wait returns false and skips what is left.
    work.check(browser.form_dom_setvalue(work.handle(), field.selector, "", pos), role, field, pos, "input");
    if (!work.wait(1000)) return false;
    work.check(browser.form_dom_settext(work.handle(), field.selector, "", pos), role, field, pos, "input");
    if (!work.wait(1000)) return false;
    work.check(browser.form_dom_input(work.handle(), field.selector, text, pos), role, field, pos, "input");
    return work.wait(1000);
}

bool pasteIntoEditor(PageWork& work, const char* role, const std::string& text) {
    // When the clipboard cannot be set, the text is inserted directly instead; with empty text
    // nothing is inserted.
    const bool onClipboard = work.clipboard().setText(text);
    const SelectorMatch editor = work.resolve(role);
    const int pos = work.position(role);
    work.check(work.automation().form_dom_focus(work.handle(), editor.selector, pos), role, editor, pos, "input");
    if (!work.wait(200)) return false;
    if (onClipboard) {
        work.automation().form_analog_keyboard_ex(work.handle(), "86", kCtrl);
    } else if (!text.empty()) {
        work.automation().form_insert_text(work.handle(), text);
    }
    return work.wait(2000);
}

// Clicks an entry of a drop-down. While the list is closed its entries cannot be clicked:
// the opener is clicked then (only then, as it toggles) and the entry tried until it can be.
Waited chooseEntry(PageWork& work, const char* opener, const std::string& entry, int position) {
    auto clickEntry = [&] { return work.automation().form_dom_click(work.handle(), entry, position) == 1; };
    // The entry is tried before the opener because the opener toggles: clicking it on an open list
    // would close it.
    if (clickEntry()) return Waited::Done;
    // There are at most two openings, each polling up to 3000 ms, so a list that never opens costs
    // about 6 s.
    for (int opening = 0; opening < 2; ++opening) {
        work.click(opener, work.position(opener));
        const Waited chosen = waitUntil(work, kListOpensMs, clickEntry);
        // Done or Stopped is returned at once; only a timeout tries opening again.
        if (chosen != Waited::TimedOut) return chosen;
    }
    return Waited::TimedOut;
}

// The 1-based position of the entry of `role` whose text is `name`; 0 when none is.
int entryNamed(PageWork& work, const char* role, const std::string& name) {
    const SelectorMatch entries = work.resolve(role);
    const int count = work.count(entries);
    for (int at = 1; at <= count; ++at)
        if (work.automation().form_dom_gettext(work.handle(), entries.selector, at) == name) return at;
    return 0;
}

bool chooseEntryNamed(PageWork& work, const char* opener, const char* optionRole, const std::string& what,
                      const std::string& name) {
    const int at = entryNamed(work, optionRole, name);
    // A name the list lacks fails the work at once, without any click.
    if (at == 0) {
        work.fail(optionMissingFailure(what, name));
        return false;
    }
    const SelectorMatch options = work.resolve(optionRole);
    const Waited chosen = chooseEntry(work, opener, options.selector, at);
    // A timeout only records a miss and still returns true; only a stop returns false.
    if (chosen == Waited::TimedOut) work.missed(optionRole, options.named, at, "click");
    return chosen != Waited::Stopped;
}

Waited waitUntil(PageWork& work, int mostMs, const std::function<bool()>& done) {
    // Done is checked before each wait and once at the limit: with 3000 ms it is checked at 0,
    // 250, ... 3000, which is 13 times. With 0 ms it is checked once.
    for (int waited = 0;; waited += kLookMs) {
        if (done()) return Waited::Done;
        if (waited >= mostMs) return Waited::TimedOut;
        if (!work.wait(kLookMs)) return Waited::Stopped;
    }
}

}  // namespace clipmill
