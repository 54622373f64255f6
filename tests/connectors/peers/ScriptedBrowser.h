#pragma once
// A browser stand-in for the sign-in tests (Google, Zoom): what a person's browser does with an
// authorization address at a provider's fake.
#include "ConnectorPeers.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace connectorpeers {

// A test's browser: Open() starts, on a thread of its own, what a person's browser does with an
// authorization address at the fake: it asks for the address (the fake consents at once and
// redirects) and follows the redirect to the loopback listener. With `strayPath`, it first asks
// the listener for that path, as browsers ask for "/favicon.ico".
class TScriptedBrowser {
public:
    explicit TScriptedBrowser(std::string strayPath = {}) : strayPath_(std::move(strayPath)) {}
    ~TScriptedBrowser();
    TScriptedBrowser(const TScriptedBrowser&) = delete;
    TScriptedBrowser& operator=(const TScriptedBrowser&) = delete;

    void Open(const std::string& authorizationURL);

    struct TPage {
        long Status = 0;      // 0: no answer
        std::string Body;
    };
    // Waits for every visit started so far; the listener's answers, in order (the stray request's
    // first).
    std::vector<TPage> ListenerPages();
    // The addresses Open() was given.
    std::vector<std::string> Opened();

private:
    void Visit(std::string url);

    std::string strayPath_;
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<TPage> pages_;
    std::vector<std::thread> visits_;
};

} // namespace connectorpeers
