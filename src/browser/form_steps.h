#pragma once

#include <functional>
#include <string>

#include "browser/page_work.h"

namespace clipmill {

// What the steps of both page layouts do alike.

// A file the page can be handed.
bool isUsableFile(const std::string& path);

// Clears the text field of `role` at its position and types `text` key by key. False on Stop.
bool retypeField(PageWork& work, const char* role, const std::string& text);

// Puts `text` into the editor of `role` as a person pastes it. A clipboard that could not be
// set may still hold what the user copied, which must never become public: the text is
// typed then. False on Stop.
bool pasteIntoEditor(PageWork& work, const char* role, const std::string& text);

enum class Waited { Done, TimedOut, Stopped };
// Looks every quarter second until `done` says so, for at most `mostMs`.
Waited waitUntil(PageWork& work, int mostMs, const std::function<bool()>& done);

// Clicks the entry at `position` of a drop-down, opening the list by its `opener` role
// first when the entry cannot be clicked yet.
Waited chooseEntry(PageWork& work, const char* opener, const std::string& entry, int position);

// The 1-based position of the entry of `role` whose text is `name`; 0 when none is.
int entryNamed(PageWork& work, const char* role, const std::string& name);

// Chooses the entry of `optionRole` whose text is `name`, opening the list by `opener` when
// needed. A name the list does not offer fails the video (`what` names the list, "合集").
// False when the video failed or the run stopped; an entry that would not take the click is
// noted and the step goes on.
bool chooseEntryNamed(PageWork& work, const char* opener, const char* optionRole, const std::string& what,
                      const std::string& name);

}  // namespace clipmill
