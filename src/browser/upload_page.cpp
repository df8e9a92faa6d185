/*
 * Publishes one upload job by driving the site's upload page in a browser. publish reloads the
 * page profile, picks the step table of the layout that profile names, and hands a PageWork built
 * from the tools, job, context and profile to carryOut. carryOut opens the page, checks which
 * account is logged in, runs the layout's steps in order and finally calls the layout's submit.
 * Exits before submit go through notPublished, so a stop request and the give-up limit are
 * reported the same way. writeRecord runs last on the finished outcome, so it sees the final
 * reason and the site id found during the identity check.
 */
#include "browser/upload_page.h"

#include <ctime>

#include "browser/classic_layout.h"
#include "browser/current_layout.h"
#include "browser/interrupt.h"
#include "browser/site_answers.h"
#include "support/web_address.h"

namespace clipmill {

namespace {
constexpr int kIdentityTimeoutMs = 15000;

// The current layout's steps when the profile names that layout; every other layout gets the
// classic steps.
const PageLayout& stepsOf(const PageProfile& profile) {
    return profile.layout() == SiteLayout::Current ? currentLayout() : classicLayout();
}
}  // namespace

UploadPage::UploadPage(PageTools tools, PageProfileSource* profiles, std::filesystem::path recordsRoot)
    : tools_(std::move(tools)), profiles_(profiles), recordsRoot_(std::move(recordsRoot)) {}

PublishOutcome UploadPage::publish(const UploadJob& job, PublishContext& context) {
    // Stop requests from the context's waiter are hooked for the whole publication, including the
    // record written at the end.
    InterruptScope interrupt(context.waiter.stopSignal());
    // Reloaded for each job, so edits to the page facts take effect on the next publication;
    // without a source a default-constructed profile is used.
    auto profile = profiles_ ? profiles_->reload() : std::make_shared<const PageProfile>();
    const PageLayout& layout = stepsOf(*profile);
    PageWork work(tools_, job, context, std::move(profile));
    PublishOutcome outcome = carryOut(work, layout);
    // A give-up the work saw during any step counts even when the outcome itself did not set it.
    outcome.gaveUp = outcome.gaveUp || work.gaveUp();
    outcome.siteId = work.siteId();
    writeRecord(work, outcome);
    return outcome;
}

PublishOutcome UploadPage::carryOut(PageWork& work, const PageLayout& layout) {
    // Named before opening, so a failure while opening is filed under this step in the trace and
    // the record.
    work.enterStep("打开上传页");
    const PageOpening opening = work.browser().openUploadPage(work.job().accountId, work.context());
    // The browser handle is taken right after opening, before any step or identity query needs it.
    work.setHandle(work.browser().handle());
    if (!opening.shown) {
        if (!opening.failure.word.empty()) work.fail(opening.failure);
        PublishOutcome outcome = notPublished(work, opening.gaveUp);
        outcome.accountUnusable = opening.accountUnusable;
        outcome.signedOut = opening.signedOut;
        return outcome;
    }
    // When the opening reported no landing address, the configured upload address without its
    // query part stands in.
    work.setLandedAddress(opening.landedAddress.empty() ? addressWithoutQuery(work.browser().addresses().uploadPage)
                                                         : opening.landedAddress);
    if (std::optional<PublishOutcome> refused = confirmIdentity(work)) return *refused;
    for (const PageStep& step : layout.steps) {
        if (step.applies && !step.applies(work.job())) continue;
        // A false wait means the pause was cut short, and the job ends unpublished before the step
        // runs.
        if (step.pauseBeforeMs > 0 && !work.wait(step.pauseBeforeMs)) return notPublished(work);
        work.enterStep(step.name);
        // Steps marked checkAfter also ask goOn after running; either one failing ends the job
        // before submit.
        if (!step.run(work) || (step.checkAfter && !work.goOn())) return notPublished(work);
    }
    return layout.submit(work);
}

// Nothing is done in a browser before the site says it is logged in as the job's account.
// Nothing when it is (or the check is off); otherwise why not.
std::optional<PublishOutcome> UploadPage::confirmIdentity(PageWork& work) {
    const std::string& address = work.browser().addresses().identity;
    if (address.empty()) {
        work.trace().notes.push_back("未配置 [site] identity，未核对登录账号");
        return std::nullopt;
    }
    const SiteIdentity identity =
        readSiteIdentity(work.automation().form_fetch_text(work.handle(), address, kIdentityTimeoutMs));
    PublishOutcome outcome;
    switch (identity.state) {
        case SiteIdentity::State::LoggedOut:
            work.fail(bannedFailure());
            outcome.accountUnusable = true;
            outcome.signedOut = true;
            break;
        case SiteIdentity::State::Unreadable: work.fail(work.stopped() ? stoppedFailure() : identityUnknownFailure()); break;
        case SiteIdentity::State::LoggedIn:
            // Stored even on a mismatch, so publish reports which account the site actually had.
            work.setSiteId(identity.id);
            // A job with no site id accepts whichever account is logged in; a job for "123" on a
            // session the site reports as "456" falls through to the wrong-account failure.
            if (work.job().siteId.empty() || work.job().siteId == identity.id) return std::nullopt;
            work.fail(wrongAccountFailure(work.job().siteId, identity.id));
            break;
    }
    outcome.reason = work.failure();
    return outcome;
}

// Stop wins over whatever a step said; a step that said nothing ended at the give-up limit.
PublishOutcome UploadPage::notPublished(PageWork& work, bool gaveUp) {
    PublishOutcome outcome;
    if (work.stopped()) {
        outcome.reason = stoppedFailure();
    } else {
        work.fail(givenUpFailure(work.context().giveUpSeconds));
        outcome.reason = work.failure();
    }
    outcome.gaveUp = gaveUp;
    return outcome;
}

// A failure leaves a record; so does a publication that went through while an element the
// video needs matched nothing.
void UploadPage::writeRecord(PageWork& work, PublishOutcome& outcome) {
    const bool missedEssential = work.trace().firstEssentialMiss() != nullptr;
    if (recordsRoot_.empty() || (outcome.published() && !missedEssential)) return;
    // When the work holds no positive handle, the browser's current one is taken so the snapshot
    // has a session to read.
    if (work.handle() <= 0) work.setHandle(work.browser().handle());
    work.takeSnapshot();
    FailureRecord record{work.job().accountId, work.job().video, outcome.reason.word, outcome.reason.text,
                         work.stepName(), outcome.published(), work.trace(), work.snapshot()};
    // A publication that went through only gets this far with an essential element missed, so the
    // reason text is replaced to say so.
    if (outcome.published()) record.reasonText = "发布成功，但页面上有元素未找到";
    outcome.recordFolder = writeFailureRecord(recordsRoot_, record, std::time(nullptr)).string();
}

}  // namespace clipmill
