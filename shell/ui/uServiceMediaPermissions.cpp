/*
 * Queues the engine's camera and microphone requests and puts them to the user one at a time.
 * PermissionRequest stores a request together with the page's address and navigation generation,
 * and a queued call then runs MediaPermissionPromptMsg outside the engine's call. Answer checks
 * the page again, replies to the engine by ticket and schedules the next prompt. FPromptActive is
 * set from taking a request off the queue until Answer.
 */
#include "uServiceMediaPermissions.h"

#include "uMediaPermissions.h"
#include "uServicePageBehaviour.h"
#include "uUserErrors.h"
#include "uViewPrompts.h"
#include "umainform.h"

#include <QLabel>

using namespace lumivane::engine;

TServiceMediaPermissions::TServiceMediaPermissions(TMainForm& view) : QObject(&view), FView(view) {}

std::uint32_t TServiceMediaPermissions::RequestBits(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Microphone: return MediaMicrophone;
    case PermissionKind::Camera: return MediaCamera;
    case PermissionKind::CameraAndMicrophone: return MediaMicrophone | MediaCamera;
    // Not zero, so a screen request passes the first test in PermissionRequest and is left to
    // ValidMediaRequest.
    case PermissionKind::ScreenCapture: return 8;
    default: return 0;
    }
}

void TServiceMediaPermissions::Deny(std::uint64_t ticket)
{
    if (IEngineBrowser* browser = FView.Browser())
        browser->AnswerPermission(ticket, false);
}

bool TServiceMediaPermissions::PermissionRequest(const lumivane::engine::PermissionRequest& request)
{
    const std::uint32_t bits = RequestBits(request.kind);
    if (bits == 0)
        return false;
    IEngineBrowser* browser = FView.Browser();
    const std::string origin = MediaOrigin(request.origin);
    const std::string top = browser ? browser->Url() : std::string();
    // The request whose prompt is open has already left the queue, so four more can wait behind it
    // and a fifth is refused.
    if (origin.empty() || !ValidMediaRequest(bits) || !browser || top.empty() || FView.Closing() ||
        FPending.size() >= MaxWaiting)
        return false;
    // The address and generation are recorded now, because MediaRequestIsCurrent later compares
    // them with the page's values at that time.
    FPending.push_back({request.ticket, origin, top, top, bits, FView.PageBehaviour()->NavigationGeneration()});
    // With this object as context, Qt drops the queued call if the object is destroyed first.
    QMetaObject::invokeMethod(this, [this] { GuardedTick("Lumivane: ", [&] { MediaPermissionPromptMsg(); }); },
                              Qt::QueuedConnection);
    return true;
}

// One address stands for both frame and top page, so now and valid are each passed twice. A
// missing or closing browser gives an empty address and makes the request invalid.
bool TServiceMediaPermissions::MediaRequestIsCurrent(const TPendingMediaRequest& request) const
{
    IEngineBrowser* browser = FView.Browser();
    const std::string now = browser && !browser->IsClosing() ? browser->Url() : std::string();
    const bool valid = !now.empty();
    return MediaRequestStillValid(FView.Closing(), valid, valid, request.Generation,
                                  FView.PageBehaviour()->NavigationGeneration(), request.FrameURL, now,
                                  request.TopURL, now);
}

void TServiceMediaPermissions::MediaPermissionPromptMsg()
{
    // Returning while a prompt is open loses nothing: Answer posts another call as long as
    // requests wait.
    if (FPromptActive || FPending.empty())
        return;
    const TPendingMediaRequest request = FPending.front();
    FPending.pop_front();
    FPromptActive = true;
    const TMediaPromptText text =
        MediaPromptText(request.Permissions, FromQ(FView.NotificationName()), request.Origin, request.TopURL);
    // A request that went stale in the queue is denied without a prompt. Answer also clears
    // FPromptActive and moves on to the next one.
    if (!MediaRequestIsCurrent(request) || text.Heading.empty()) {
        Answer(request, false);
        return;
    }
    // The prompt can be answered after the view is gone; the answer is then dropped.
    QPointer<TServiceMediaPermissions> self(this);
    FView.Prompts()->AskMediaPermission(&FView, text, [self, request](bool allowed) {
        if (self)
            GuardedTick("Lumivane: ", [&] { self->Answer(request, allowed); });
    });
}

void TServiceMediaPermissions::Answer(const TPendingMediaRequest& request, bool allowed)
{
    // The page must still be the one that asked when the user says yes.
    const bool grant = allowed && MediaRequestIsCurrent(request);
    // Cleared before the engine is told, so that the next prompt is not blocked.
    FPromptActive = false;
    if (IEngineBrowser* browser = FView.Browser())
        browser->AnswerPermission(request.Ticket, grant);
    // Grants add up: microphone (1) followed by camera (2) gives 3, and both count as in use.
    if (grant)
        SetCaptureState(FView.GetMediaCaptureState() | static_cast<int>(request.Permissions));
    if (!FPending.empty())
        QMetaObject::invokeMethod(this, [this] { GuardedTick("Lumivane: ", [&] { MediaPermissionPromptMsg(); }); },
                                  Qt::QueuedConnection);
}

void TServiceMediaPermissions::PageEnded()
{
    if (FView.GetMediaCaptureState() != 0)
        SetCaptureState(0);
}

void TServiceMediaPermissions::SetCaptureState(int state)
{
    // The state is stored before the widgets change, so a reader never finds the label ahead of
    // it.
    FView.FMediaCaptureState.store(state);
    // The label and the bottom bar show exactly while something is in use.
    QLabel* label = FView.FMediaStatusLabel;
    if (state != 0)
        label->setText(QStringLiteral("\u25CF ") + ToQ(MediaRequestDescription(static_cast<std::uint32_t>(state))) +
                       QStringLiteral(" in use"));
    label->setVisible(state != 0);
    FView.AddressPnl->setVisible(state != 0);
}
