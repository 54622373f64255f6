#pragma once
// Camera and microphone requests of a service view: at most four wait, one prompt is open at a
// time, and a request is granted exactly as asked and only while the page that asked is still
// the same page (no main-frame navigation since, same address).
//
// Qt WebEngine 6.4 reports no capture start or end, so the capture state is derived: the
// devices of each grant count as in use until the page navigates, its renderer ends or the
// browser closes. A page that stops its tracks without navigating still shows as capturing.
#include "uEngine.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <string>

class TMainForm;

class TServiceMediaPermissions : public QObject {
public:
    static constexpr std::size_t MaxWaiting = 4;

    explicit TServiceMediaPermissions(TMainForm& view);

    // The engine's permission request: true when the view answers it (camera and microphone),
    // false to let the layer deny it (anything else).
    bool PermissionRequest(const lumivane::engine::PermissionRequest& request);
    // The page that held the grants is gone: nothing is in use any more.
    void PageEnded();

    std::size_t Waiting() const { return FPending.size(); }
    bool PromptActive() const { return FPromptActive; }

    // The request bits of an engine permission kind (1 microphone, 2 camera, 8 screen; 0 other).
    static std::uint32_t RequestBits(lumivane::engine::PermissionKind kind);

private:
    struct TPendingMediaRequest {
        std::uint64_t Ticket = 0;
        std::string Origin;     // as MediaOrigin gives it
        std::string FrameURL;   // the engine names no frame: the page's address stands in
        std::string TopURL;
        std::uint32_t Permissions = 0;
        int Generation = 0;
    };

    void MediaPermissionPromptMsg();
    void Answer(const TPendingMediaRequest& request, bool allowed);
    bool MediaRequestIsCurrent(const TPendingMediaRequest& request) const;
    void Deny(std::uint64_t ticket);
    void SetCaptureState(int state);

    TMainForm& FView;
    std::deque<TPendingMediaRequest> FPending;
    bool FPromptActive = false;
};
