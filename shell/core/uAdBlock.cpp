#include "uAdBlock.h"

#include "uCalendarText.h"
#include "uExternalLinks.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uWorkerThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

std::unique_ptr<TAdBlockRules> GlobalAdBlockRules;

namespace {

// The load of StartAdBlockLoading. Declared after GlobalAdBlockRules, so that at program exit
// the worker is joined before the rules it writes are destroyed.
struct TAdBlockLoad {
    std::mutex Lock;
    std::condition_variable Finished;
    // Set before the worker starts, cleared (under Lock) once GlobalAdBlockRules is final.
    std::atomic<bool> Running{false};
    std::unique_ptr<TWorkerThread> Worker;
} AdBlockLoad;

} // namespace

bool PlainDomain(const std::string& S)
{
    if (S.size() < 3 || S.front() == '.' || S.back() == '.')
        return false;
    if (S.find('.') == std::string::npos || S.find("..") != std::string::npos)
        return false;
    return std::all_of(S.begin(), S.end(), [](char c) {
        return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

namespace {

// Blanks and control characters, as the lists' lines are trimmed.
bool Blank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

void TAdBlockRules::AddFile(const std::string& FileName)
{
    if (!FileExists(FileName))
        return;
    std::ifstream in(FileName, std::ios::binary);
    if (!in)
        throw ELumivaneError("Unable to read " + FileName + ": " + std::strerror(errno));
    // The whole file at once, its lines walked in place: only accepted hosts are copied.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw ELumivaneError("Unable to read " + FileName);
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view rule = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        while (!rule.empty() && Blank(rule.front()))
            rule.remove_prefix(1);
        while (!rule.empty() && Blank(rule.back()))
            rule.remove_suffix(1);
        bool allow = false;
        if (rule.substr(0, 4) == "@@||") {
            allow = true;
            rule.remove_prefix(2);
        }
        if (rule.size() < 6 || rule.substr(0, 2) != "||" || rule.back() != '^')
            continue;
        rule = rule.substr(2, rule.size() - 3);
        std::string host(rule.size(), '\0');
        std::transform(rule.begin(), rule.end(), host.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (!PlainDomain(host))
            continue;
        (allow ? FAllowed : FBlocked).push_back(std::move(host));
    }
}

namespace {

uint64_t PrefixKey(std::string_view s)
{
    // Host names hold no NUL byte, so padding with 0 keeps the lexicographic order.
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = key << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return key;
}

} // namespace

namespace {

// Sorts the hosts by their prefix keys first (one integer comparison for most pairs) and by
// the whole name only among equal keys; the result is the plain lexicographic order.
void SortHosts(std::vector<std::string>& List)
{
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(List.size());
    for (size_t i = 0; i < List.size(); ++i)
        order.emplace_back(PrefixKey(List[i]), static_cast<uint32_t>(i));
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return List[a.second] < List[b.second];
    });
    std::vector<std::string> sorted;
    sorted.reserve(List.size());
    for (const auto& entry : order)
        sorted.push_back(std::move(List[entry.second]));
    List = std::move(sorted);
}

} // namespace

void TAdBlockRules::FinishLoading()
{
    SortHosts(FBlocked);
    SortHosts(FAllowed);
    FBlockedKeys = PrefixKeys(FBlocked);
    FAllowedKeys = PrefixKeys(FAllowed);
}

std::vector<uint64_t> TAdBlockRules::PrefixKeys(const std::vector<std::string>& List)
{
    std::vector<uint64_t> keys;
    keys.reserve(List.size());
    for (const std::string& h : List)
        keys.push_back(PrefixKey(h));
    return keys;
}

namespace {

// True when `found` holds for the host or one of its parent domains (the host without its first
// label, and so on).
template <typename F>
bool AnyHostOrParent(std::string_view rest, F&& found)
{
    while (!rest.empty()) {
        if (found(rest))
            return true;
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos)
            return false;
        rest.remove_prefix(dot + 1);
    }
    return false;
}

bool InSorted(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last,
              std::string_view name)
{
    return std::binary_search(first, last, name, [](auto a, auto b) { return std::string_view(a) < std::string_view(b); });
}

} // namespace

bool TAdBlockRules::IndexedHostOrParent(const std::vector<std::string>& List, const std::vector<uint64_t>& Keys,
                                        std::string_view Host)
{
    return AnyHostOrParent(Host, [&](std::string_view name) {
        // One binary search per label: over the keys, then among the names sharing the key.
        const auto [lo, hi] = std::equal_range(Keys.begin(), Keys.end(), PrefixKey(name));
        const auto first = List.begin() + (lo - Keys.begin());
        return hi - lo == 1 ? *first == name : InSorted(first, List.begin() + (hi - Keys.begin()), name);
    });
}

bool TAdBlockRules::ContainsHostOrParent(const std::vector<std::string>& List, const std::string& Host)
{
    return AnyHostOrParent(Host, [&](std::string_view name) { return InSorted(List.begin(), List.end(), name); });
}

std::string AdBlockHostOf(const std::string& URL)
{
    std::string host = HTTPHostRaw(URL);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

bool TAdBlockRules::BlocksURL(const std::string& URL) const
{
    const std::string host = AdBlockHostOf(URL);
    if (!PlainDomain(host))
        return false;
    return BlocksHost(host);
}

bool TAdBlockRules::BlocksHost(std::string_view Host) const
{
    // Lists sorted by FinishLoading have their keys; others are searched as they are.
    if (FBlockedKeys.size() != FBlocked.size() || FAllowedKeys.size() != FAllowed.size()) {
        const std::string host(Host);
        return ContainsHostOrParent(FBlocked, host) && !ContainsHostOrParent(FAllowed, host);
    }
    return IndexedHostOrParent(FBlocked, FBlockedKeys, Host) && !IndexedHostOrParent(FAllowed, FAllowedKeys, Host);
}

void InitializeAdBlock(const std::string& Directory)
{
    if (GlobalAdBlockRules)
        return;
    std::string dir = Directory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    auto rules = std::make_unique<TAdBlockRules>();
    rules->AddFile(dir + "easylist.txt");
    rules->AddFile(dir + "easyprivacy.txt");
    rules->FinishLoading();
    GlobalAdBlockRules = std::move(rules);
}

void StartAdBlockLoading(std::function<void()> Load)
{
    if (AdBlockLoad.Running.load(std::memory_order_acquire) || GlobalAdBlockRules)
        return;
    if (AdBlockLoad.Worker)
        AdBlockLoad.Worker->WaitFor();  // an earlier load, finished
    AdBlockLoad.Running.store(true, std::memory_order_release);
    AdBlockLoad.Worker = std::make_unique<TWorkerThread>([Load](const std::atomic<bool>&) {
        try {
            Load();
        } catch (...) {
            // `Load` reports its own failures; the waiters must be released all the same.
        }
        {
            std::lock_guard<std::mutex> guard(AdBlockLoad.Lock);
            AdBlockLoad.Running.store(false, std::memory_order_release);
        }
        AdBlockLoad.Finished.notify_all();
    });
    try {
        AdBlockLoad.Worker->Start();
    } catch (...) {
        // No thread to be had: read the lists here instead.
        AdBlockLoad.Worker.reset();
        AdBlockLoad.Running.store(false, std::memory_order_release);
        Load();
    }
}

bool AdBlockRulesLoading()
{
    return AdBlockLoad.Running.load(std::memory_order_acquire);
}

const TAdBlockRules* AdBlockRules()
{
    if (AdBlockLoad.Running.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> guard(AdBlockLoad.Lock);
        AdBlockLoad.Finished.wait(guard, [] { return !AdBlockLoad.Running.load(std::memory_order_acquire); });
    }
    return GlobalAdBlockRules.get();
}

void FreeAdBlock()
{
    if (AdBlockLoad.Worker) {
        AdBlockLoad.Worker->WaitFor();
        AdBlockLoad.Worker.reset();
    }
    GlobalAdBlockRules.reset();
}
