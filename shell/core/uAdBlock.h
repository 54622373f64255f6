#pragma once
// Host-name ad and tracker blocking from the "||host^" rules of two filter lists. The rules are
// loaded once at start into one process-wide object that is never changed afterwards, so the
// engine may read it from any thread without a lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Host-name shape: at least 3 characters of a-z, 0-9, "-" and ".", with a dot, not starting or
// ending with a dot and without "..".
bool PlainDomain(const std::string& S);

class TAdBlockRules {
public:
    // Adds the host rules of one filter file; a missing file adds nothing. Raises ELumivaneError
    // when an existing file cannot be read.
    void AddFile(const std::string& FileName);
    // Sorts the lists; lookups are binary searches from then on.
    void FinishLoading();

    static bool ContainsHostOrParent(const std::vector<std::string>& List, const std::string& Host);
    // True for an http(s) address whose host, or a parent domain of it, is blocked and not allowed.
    bool BlocksURL(const std::string& URL) const;
    // The lookups of BlocksURL on a host already taken out of its address (lower case, plain).
    bool BlocksHost(std::string_view Host) const;
    // Number of blocked hosts.
    int RuleCount() const { return static_cast<int>(FBlocked.size()); }

    const std::vector<std::string>& Blocked() const { return FBlocked; }
    const std::vector<std::string>& Allowed() const { return FAllowed; }

private:
    // The first eight bytes of each sorted host as one big-endian number, in the same order as
    // the list: the binary search runs over this compact array and compares whole names only
    // among hosts that share those bytes.
    static std::vector<uint64_t> PrefixKeys(const std::vector<std::string>& List);
    static bool IndexedHostOrParent(const std::vector<std::string>& List, const std::vector<uint64_t>& Keys,
                                    std::string_view Host);

    std::vector<std::string> FBlocked;
    std::vector<std::string> FAllowed;
    std::vector<uint64_t> FBlockedKeys;
    std::vector<uint64_t> FAllowedKeys;
};

// The one rule object of the process; null until InitializeAdBlock ran. Freed at program end
// after the browser engine has shut down (FreeAdBlock). While StartAdBlockLoading's worker may
// still be writing it, read it only through AdBlockRules.
extern std::unique_ptr<TAdBlockRules> GlobalAdBlockRules;

// Builds GlobalAdBlockRules from Directory + "easylist.txt" and "easyprivacy.txt"; a second call
// does nothing. Read errors propagate to the caller.
void InitializeAdBlock(const std::string& Directory);
// Runs `Load` on a worker thread, so that the program can go on building its window while the
// lists are read. `Load` builds GlobalAdBlockRules (InitializeAdBlock) and reports its own
// failures. Does nothing when the rules exist or a load is already running.
void StartAdBlockLoading(std::function<void()> Load);
// True while the load started by StartAdBlockLoading has not finished.
bool AdBlockRulesLoading();
// The rules of the process, after waiting for a load that is still running, so that nothing is
// ever checked against rules that are not there yet; null when there are none.
const TAdBlockRules* AdBlockRules();
// Waits for a running load, then frees the rules.
void FreeAdBlock();

// The host of an http(s) address, lower-cased without one trailing dot; empty for other schemes.
std::string AdBlockHostOf(const std::string& URL);
