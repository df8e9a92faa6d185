#pragma once

#include <string>

#include "browser/page_work.h"

namespace clipmill {

// The creation statements that say what a video is; the page requires one.
inline constexpr const char* kPlainStatement = "内容无需标注";
inline constexpr const char* kRepostStatement = "内容为转载";

// The statement the page is to show for a job: a repost says so; otherwise the job's
// statement, or the plain one when it names none.
const std::string& creationStatementOf(const UploadJob& job);

// The upload page as the site serves it now: the tab in front and what covers the form
// closed, the file, its upload task, title, creation statement, one flat zone list chosen
// by name, tags in place of the page's own, a cover through the editor, description, the
// form read back, then a submit that answers in place without leaving the page.
const PageLayout& currentLayout();

}  // namespace clipmill
