/*
 * Keeps a newest-first list of downloads in memory and mirrors it to a JSON array on disk.
 * Construction loads the file, turning entries that were still running into interrupted ones; each
 * later change edits the list, rewrites the whole file and tells the registered handlers. An
 * update announces the change before saving, while a clear saves first and announces only on
 * success. Either passes a save error on to the caller.
 */
#include "uDownloadHistory.h"

#include "uAtomicFile.h"
#include "uDiagnostics.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uPortableTime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const kDownloading = "Downloading";

// Keeps the trailing slash; a bare file name gives an empty folder, and Save then creates none.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string StringMember(const nlohmann::json& object, const char* key, const std::string& fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

} // namespace

double DownloadTimeSerial(TLocalDateTime When) { return static_cast<double>(When.Seconds) / SecondsPerDay; }

TLocalDateTime DownloadTimeFromSerial(double Serial)
{
    if (!std::isfinite(Serial))
        return {};
    // A serial counts days, so 0.5 is 43200 seconds; rounding undoes the small error of storing a
    // second as a fraction of a day.
    const double seconds = std::round(Serial * SecondsPerDay);
    // Clamped first because converting a double outside the int64_t range is undefined.
    const TLocalDateTime value{static_cast<int64_t>(std::clamp(seconds, -1e15, 1e15))};
    return InCalendarRange(value) ? value : TLocalDateTime{};
}

TDownloadHistory::TDownloadHistory(std::string Path, TClock Clock) : FPath(std::move(Path)), FClock(std::move(Clock))
{
    Load();
}

TLocalDateTime TDownloadHistory::Now() const
{
    return FClock ? FClock() : LocalDateTimeNow();
}

void TDownloadHistory::Load()
{
    FItems.clear();
    if (!FileExists(FPath)) {
        Changed();
        return;
    }
    std::string text;
    // A file that cannot be read stays where it is; only text that was read and is no JSON array
    // is set aside.
    if (!ReadWholeFile(FPath, text)) {
        WriteDiagnostic("Lumivane: unable to read the download history " + FPath + ": " + std::strerror(errno));
        Changed();
        return;
    }
    // With exceptions off, bad JSON yields a discarded value instead of a throw.
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_array()) {
        SetAside();
        Changed();
        return;
    }
    for (const nlohmann::json& element : root) {
        // The newest entries stand first, so stopping at the limit drops the oldest.
        if (FItems.size() >= MaxDownloadEntries)
            break;
        if (!element.is_object())
            continue;
        TDownloadEntry entry;
        entry.FileName = StringMember(element, "path", std::string());
        if (entry.FileName.empty())
            continue;
        entry.Service = StringMember(element, "service", std::string());
        entry.State = StringMember(element, "state", "Complete");
        // No download survives a restart.
        if (entry.State == kDownloading)
            entry.State = "Interrupted";
        const auto time = element.find("time");
        if (time != element.end() && time->is_number())
            entry.When = DownloadTimeFromSerial(time->get<double>());
        FItems.push_back(std::move(entry));
    }
    Changed();
}

void TDownloadHistory::SetAside()
{
    // Kept for the user to look at (or put back) instead of being overwritten by the next save.
    std::string aside = FPath + ".damaged";
    // With ".damaged" and ".damaged.1" taken, the name becomes ".damaged.2".
    for (int n = 1; FileExists(aside) && n < 100; ++n)
        aside = FPath + ".damaged." + std::to_string(n);
    if (std::rename(FPath.c_str(), aside.c_str()) == 0)
        WriteDiagnostic("Lumivane: the download history could not be read and was set aside as " + aside +
                        "; the list starts empty.");
    else
        WriteDiagnostic("Lumivane: the download history could not be read and could not be set aside (" +
                        std::string(std::strerror(errno)) + "); the list starts empty.");
}

void TDownloadHistory::Save() const
{
    nlohmann::ordered_json root = nlohmann::ordered_json::array();
    for (const TDownloadEntry& e : FItems) {
        nlohmann::ordered_json item;
        item["path"] = e.FileName;
        item["service"] = e.Service;
        item["state"] = e.State;
        item["time"] = DownloadTimeSerial(e.When);
        root.push_back(std::move(item));
    }
    // File names may hold bytes that are not UTF-8, on which dump would throw by default; here
    // they become replacement characters.
    const std::string text = root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\r\n";
    const std::string folder = FolderOf(FPath);
    if (!folder.empty() && !ForceDirectories(folder))
        throw ELumivaneError("Unable to create the folder " + folder + ".");
    WriteFileAtomically(FPath, text);
}

void TDownloadHistory::Update(const std::string& FileName, const std::string& Service, const std::string& State)
{
    if (FileName.empty())
        return;
    auto running = FItems.end();
    // A start adds an entry even for a known path. Any other state goes to the newest running
    // entry of that path, or becomes a new entry when none is running.
    if (State != kDownloading)
        running = std::find_if(FItems.begin(), FItems.end(), [&](const TDownloadEntry& e) {
            return e.FileName == FileName && e.State == kDownloading;
        });
    if (running != FItems.end()) {
        // Changed in place: the entry keeps its position and its service, and Service from this
        // call is not used.
        running->State = State;
        running->When = Now();
    } else {
        FItems.insert(FItems.begin(), TDownloadEntry{FileName, Service, State, Now()});
        if (FItems.size() > MaxDownloadEntries)
            FItems.resize(MaxDownloadEntries);
    }
    // The entry stays in memory (and in the list) even when the file cannot be written.
    Changed();
    Save();
}

void TDownloadHistory::Clear()
{
    TDownloadEntries previous;
    previous.swap(FItems);
    try {
        Save();
    } catch (...) {
        // The file still holds the old list: so does the window.
        FItems.swap(previous);
        throw;
    }
    Changed();
}

int TDownloadHistory::AddChangeHandler(TChangeHandler Handler)
{
    // Ids count up and are not reused, so a late removal cannot hit a newer handler.
    const int id = FNextHandler++;
    FHandlers.emplace(id, std::move(Handler));
    return id;
}

void TDownloadHistory::RemoveChangeHandler(int Id) { FHandlers.erase(Id); }

void TDownloadHistory::Changed()
{
    // A copy: a handler may add or remove handlers.
    const auto handlers = FHandlers;
    // A handler removed during this round is still called from the copy if its turn has not come,
    // and one added waits for the next change.
    for (const auto& [id, handler] : handlers)
        if (handler)
            handler();
}
