#pragma once
// The download history: at most 200 downloads, newest first, kept in "download-history.json"
// beside the settings and replaced as a whole (".tmp" then a rename) after every change.
//
// Readers (the Downloads list) take Entries() or Items() and subscribe to changes; only Update
// and Clear change the entries. A save that fails raises ELumivaneError after the entries have
// changed in memory (Update) or have been put back (Clear); the file is never half written.
// A file that cannot be read as a history at start is set aside under another name, with one
// diagnostic line, and the history starts empty. No Qt.
#include "uCalendarDateTime.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TDownloadEntry {
    std::string FileName;   // the saved file's full path
    std::string Service;    // the display name of the account that downloaded it
    std::string State;      // "Downloading", "Complete", "Canceled" or "Interrupted"
    TLocalDateTime When;    // local time of the last change
};
using TDownloadEntries = std::vector<TDownloadEntry>;

inline constexpr std::size_t MaxDownloadEntries = 200;

class TDownloadHistory {
public:
    using TClock = std::function<TLocalDateTime()>;
    using TChangeHandler = std::function<void()>;

    // Stores the path and loads the file. `Clock` gives "now" (local); empty: the system clock.
    explicit TDownloadHistory(std::string Path, TClock Clock = {});
    TDownloadHistory(const TDownloadHistory&) = delete;
    TDownloadHistory& operator=(const TDownloadHistory&) = delete;

    // Replaces the entries with the file's content (no file: empty). A damaged file (not JSON,
    // truncated, not an array) is renamed to the path + ".damaged" (or ".damaged.N" when that is
    // taken) and reported on standard error.
    void Load();
    // Writes the file; raises ELumivaneError when its folder cannot be made or any write step
    // fails (the previous file then stays as it was and no ".tmp" is left).
    void Save() const;
    // Records a state change of `FileName` and saves. A state other than "Downloading" updates
    // the newest entry of that path that is still "Downloading"; otherwise a new entry goes in
    // front (the oldest beyond 200 drop out). An empty name is ignored.
    void Update(const std::string& FileName, const std::string& Service, const std::string& State);
    // Removes every entry and saves; when the save fails the entries stay.
    void Clear();

    // ---- Reading ----------------------------------------------------------------------
    const TDownloadEntries& Entries() const { return FItems; }
    TDownloadEntries Items() const { return FItems; }
    std::size_t Count() const { return FItems.size(); }
    const std::string& Path() const { return FPath; }

    // Called after every change of the entries (also when the save that followed failed), on
    // the thread that made it. Returns an id for RemoveChangeHandler.
    int AddChangeHandler(TChangeHandler Handler);
    void RemoveChangeHandler(int Id);

private:
    void Changed();
    void SetAside();
    TLocalDateTime Now() const;

    std::string FPath;
    TClock FClock;
    TDownloadEntries FItems;
    std::map<int, TChangeHandler> FHandlers;
    int FNextHandler = 1;
};

// The stored "time" of a date-time: days since 30 December 1899, the time of day as the
// fraction; and back (rounded to the second; 0 for a value no date can hold).
double DownloadTimeSerial(TLocalDateTime When);
TLocalDateTime DownloadTimeFromSerial(double Serial);
