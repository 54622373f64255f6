/*
 * Plays the browser's part of a sign-in with libcurl. Each opened address gets a thread that
 * fetches it, reads the redirect without following it and then requests the redirect's target
 * itself, so that the listener's answers can be kept. The visits hand their pages to the test's
 * thread under one mutex, which no transfer holds.
 */
#include "ScriptedBrowser.h"

#include <curl/curl.h>

namespace connectorpeers {

namespace {

// libcurl may deliver a body in several pieces, and takes a return other than the full byte count
// as a failure.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One GET without following redirects: the status, the body and the redirect's target.
TScriptedBrowser::TPage Get(const std::string& url, std::string* location)
{
    TScriptedBrowser::TPage page;
    TCurlEasy curl(curl_easy_init());
    if (!curl)
        return page;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, TestPKI().CAFile.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &page.Body);
    if (curl_easy_perform(h) != CURLE_OK)
        return page;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &page.Status);
    char* target = nullptr;
    if (location && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
        *location = target;
    return page;
}

} // namespace

TScriptedBrowser::~TScriptedBrowser()
{
    for (auto& visit : visits_)
        visit.join();
}

void TScriptedBrowser::Open(const std::string& authorizationURL)
{
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.push_back(authorizationURL);
    visits_.emplace_back(&TScriptedBrowser::Visit, this, authorizationURL);
}

void TScriptedBrowser::Visit(std::string url)
{
    std::string location;
    const TPage consent = Get(url, &location);
    std::vector<TPage> pages;
    if (consent.Status == 302 && !location.empty()) {
        if (!strayPath_.empty()) {
            const std::size_t path = location.find('/', location.find("//") + 2);
            pages.push_back(Get(location.substr(0, path) + strayPath_, nullptr));
        }
        pages.push_back(Get(location, nullptr));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pages_.insert(pages_.end(), pages.begin(), pages.end());
}

std::vector<TScriptedBrowser::TPage> TScriptedBrowser::ListenerPages()
{
    // The threads are taken out under the lock but joined without it: Visit() needs the mutex to
    // store its pages, so joining under it would deadlock.
    std::vector<std::thread> visits;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        visits.swap(visits_);
    }
    for (auto& visit : visits)
        visit.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_;
}

std::vector<std::string> TScriptedBrowser::Opened()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

} // namespace connectorpeers
