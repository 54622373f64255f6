#pragma once
// The browser engine as the service views see it: plain C++ types, one profile object per
// profile folder, browsers created in a profile, and the engine's events delivered to one
// listener per browser. Qt WebEngine implements it (uQtEngine.h); a fake (uFakeEngine.h) lets
// the views' rules run without Chromium.
//
// Every call and every event happens on the GUI thread. Events that report a finished step
// (created, closed) arrive through the event queue, never from inside the call that caused
// them, so a listener may start or close browsers from any handler.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace lumivane::engine {

// ---- Event data ---------------------------------------------------------------------------

enum class ConsoleLevel { Info = 0, Warning = 1, Error = 2 };

struct ConsoleMessage {
    ConsoleLevel level = ConsoleLevel::Info;
    std::string text;
    std::string sourceId;   // the logging document's address, "userscript:<name>" for scripts;
    int line = 0;           // no proof of sender: a page can forge it
};

enum class NavigationKind { LinkClicked, Typed, FormSubmitted, BackForward, Reload, Redirect, Other };

// Qt WebEngine 6.4 gives navigations no user-gesture flag.
struct NavigationRequest {
    std::string url;
    NavigationKind kind = NavigationKind::Other;
    bool mainFrame = true;
};

enum class WindowDisposition { NewForegroundTab = 3, NewBackgroundTab = 4, NewPopup = 5, NewWindow = 6 };

struct NewWindowRequest {
    std::uint32_t id = 0;        // unique per process; names the pop-out that serves it
    std::string url;
    std::string openerUrl;       // main-frame address of the requesting page
    WindowDisposition disposition = WindowDisposition::NewForegroundTab;
    bool userGesture = false;
};

struct ResourceRequest {
    std::string url;
    std::string firstPartyUrl;
    std::string method;
    bool mainFrame = false;
    int resourceType = 0;        // the engine's resource-type number (0 = main frame)
};

struct DownloadRequest {
    std::uint32_t id = 0;
    std::string url;
    std::string suggestedName;
    std::string mimeType;
};

enum class DownloadState { InProgress, Complete, Canceled, Interrupted };

struct DownloadUpdate {
    std::uint32_t id = 0;
    DownloadState state = DownloadState::InProgress;
    std::string fullPath;
    std::int64_t receivedBytes = 0;
    std::int64_t totalBytes = -1;
};

// Answered inside the event: accept with a full target path, or refuse.
struct DownloadDecision {
    bool accept = false;
    std::string fullPath;
    // Hears every change of an accepted download for as long as the download lives, which may
    // be longer than the browser that started it.
    std::function<void(const DownloadUpdate&)> progress;
};

enum class PermissionKind { Microphone, Camera, CameraAndMicrophone, Notifications, Geolocation, ScreenCapture, Other };

// Camera and microphone requests are answered in the order they were asked: an answer given
// early waits (inside the layer) until the requests before it are answered.
struct PermissionRequest {
    std::uint64_t ticket = 0;    // answer with IEngineBrowser::AnswerPermission
    std::string origin;
    PermissionKind kind = PermissionKind::Other;
};

enum class FileChooserMode { Open, OpenMultiple, UploadFolder, Save };

struct FileChooserRequest {
    FileChooserMode mode = FileChooserMode::Open;
    std::vector<std::string> oldFiles;
    std::vector<std::string> acceptedTypes;
};

enum class EditCommand { Cut = 0, Copy = 1, Paste = 2, SelectAll = 3 };

// A script that runs when a document is created, before the page's own scripts.
struct DocumentScript {
    std::string name;
    std::string source;            // UTF-8
    bool isolatedWorld = false;    // false: the page's main world
    bool subFrames = true;
};

class IEngineBrowser;

// ---- Events of one browser, implemented by its view ---------------------------------------

class IEngineEvents {
public:
    virtual ~IEngineEvents() = default;

    // Lifecycle. Created follows CreateBrowser (or the adoption of a new window); closed
    // follows IEngineBrowser::Close, after the page and its surface are gone.
    virtual void OnBrowserCreated() {}
    virtual void OnBrowserClosed() {}
    // The page asked to close its window (window.close()).
    virtual void OnPageCloseRequest() {}
    virtual void OnRenderProcessGone(bool /*crashed*/) {}

    // Loading and page state.
    virtual void OnLoadStart() {}
    virtual void OnLoadEnd(bool /*ok*/) {}
    virtual void OnLoadingStateChange(bool /*loading*/, bool /*canGoBack*/, bool /*canGoForward*/) {}
    virtual void OnAddressChange(const std::string& /*url*/) {}
    virtual void OnTitleChange(const std::string& /*title*/) {}
    virtual void OnFaviconUrlChange(const std::string& /*url*/) {}
    virtual void OnAudibleChange(bool /*audible*/) {}

    // Page to native.
    virtual void OnConsoleMessage(const ConsoleMessage&) {}

    // Policy hooks, answered inside the call. A download or file-chooser answer may wait in a
    // nested event loop (a dialog); the browser may be closed or destroyed meanwhile, and the
    // layer then drops the answer safely.
    virtual bool OnNavigationRequest(const NavigationRequest&) { return true; }      // false cancels
    // The browser that adopts the new window (created for it with an empty start address),
    // or nullptr to cancel the window.
    virtual IEngineBrowser* OnNewWindowRequest(const NewWindowRequest&) { return nullptr; }
    virtual bool OnResourceRequest(const ResourceRequest&) { return false; }         // true blocks
    virtual DownloadDecision OnDownloadRequest(const DownloadRequest&) { return {}; }
    // true: the view answers later with AnswerPermission; false: the layer denies now.
    virtual bool OnPermissionRequest(const PermissionRequest&) { return false; }
    // The chosen files, or nullopt for the engine's own dialog.
    virtual std::optional<std::vector<std::string>> OnFileChooser(const FileChooserRequest&) { return std::nullopt; }

    // Input that the view reacts to; the engine paints and takes all other input itself.
    virtual void OnContextMenu(int /*x*/, int /*y*/) {}        // surface coordinates; the engine shows no menu
    virtual void OnZoomKey(int /*direction*/) {}               // +1 / -1; the key never reaches the page
    virtual void OnFocusChange(bool /*focused*/) {}            // the surface gained or lost the keyboard focus
    virtual void OnDragEnter(bool /*hasFiles*/) {}             // something is dragged over the surface
};

// ---- One page with its surface ------------------------------------------------------------

class IEngineBrowser {
public:
    virtual ~IEngineBrowser() = default;   // deletes the page and the surface (if still alive)

    // The widget that shows the page and takes its input; owned by the browser until Close or
    // destruction, whoever its Qt parent is. nullptr once closed.
    virtual QWidget* Widget() = 0;

    virtual void LoadUrl(const std::string& url) = 0;
    virtual std::string Url() const = 0;
    virtual void Reload() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;

    virtual void SetAudioMuted(bool muted) = 0;
    virtual void SetZoomLevel(double level) = 0;   // the engine's level: factor 1.2^level
    virtual double ZoomLevel() const = 0;
    virtual void ExecuteEdit(EditCommand command) = 0;
    virtual void RunScript(const std::string& source) = 0;
    virtual void AddDocumentScript(const DocumentScript& script) = 0;   // this page only
    virtual void SetFocus(bool focused) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void AnswerPermission(std::uint64_t ticket, bool granted) = 0;

    // Forced close: no unload prompt. OnBrowserClosed follows through the event queue.
    virtual void Close() = 0;
    virtual bool IsClosing() const = 0;
};

// ---- One profile folder (storage, cache, cookies) -----------------------------------------

class IEngineProfile {
public:
    virtual ~IEngineProfile() = default;   // only after every browser of the profile is gone

    virtual std::string Folder() const = 0;
    // Runs in every page of the profile, pop-outs included.
    virtual void AddDocumentScript(const DocumentScript& script) = 0;
    // A profile-wide request hook, called before each browser's own OnResourceRequest;
    // true blocks the request. An empty function removes it.
    virtual void SetRequestInterceptor(std::function<bool(const ResourceRequest&)> interceptor) = 0;
    virtual void ClearHttpCache() = 0;
};

// ---- The engine ---------------------------------------------------------------------------

struct BrowserOptions {
    std::string startUrl;   // empty: load nothing (a browser made to adopt a new window)
    // Document-creation scripts of this page, in place before its first document.
    std::vector<DocumentScript> scripts;
};

class IEngine {
public:
    virtual ~IEngine() = default;
    // The profile of `folder` (which exists): the same object for the same folder while it is
    // alive, so no two profiles ever share a folder. nullptr when the engine refuses.
    virtual std::shared_ptr<IEngineProfile> OpenProfile(const std::string& folder) = 0;
    // A browser in `profile` reporting to `events`; nullptr when the engine refuses.
    virtual std::unique_ptr<IEngineBrowser> CreateBrowser(std::shared_ptr<IEngineProfile> profile,
                                                          IEngineEvents& events,
                                                          const BrowserOptions& options) = 0;
};

// The process-wide Qt WebEngine implementation (needs a QApplication).
IEngine& DefaultEngine();

// Canonical folder -> live profile, shared by both implementations.
class ProfileRegistry {
public:
    // The live profile of `folder`, or a new one from `make` (not kept when it is nullptr).
    std::shared_ptr<IEngineProfile> Open(const std::string& folder,
                                         const std::function<std::shared_ptr<IEngineProfile>(const std::string&)>& make);
    // The key used for `folder`: its canonical path when it exists, else its cleaned absolute path.
    static std::string Key(const std::string& folder);

private:
    std::map<std::string, std::weak_ptr<IEngineProfile>> profiles_;
};

// Ctrl with plus (main keyboard, "=" key or numeric pad) gives +1, Ctrl with minus -1; any
// other key 0. `qtKey` and `modifiers` are Qt's key code and keyboard-modifier flags.
int ZoomKeyDirection(int qtKey, unsigned modifiers);

} // namespace lumivane::engine
