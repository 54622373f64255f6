// The download history file, the Downloads folder and safe names for downloaded files.
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uDownloadHistory.h"
#include "uDownloads.h"
#include "uLumivaneError.h"
#include "uPaths.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

using namespace testsupport;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// A history whose clock the test turns (one minute per change).
class History : public ::testing::Test {
protected:
    std::unique_ptr<TDownloadHistory> Open()
    {
        return std::make_unique<TDownloadHistory>(path, [this] { return TLocalDateTime::FromDay(45000, minute++ * 60); });
    }
    TempDir dir;
    std::string path = dir.file("download-history.json");
    int minute = 600;
};

} // namespace

TEST(DownloadNames, SuggestedNamesBecomeSafeNamesInsideTheFolder)
{
    struct Row {
        std::string suggested, clean;
    } rows[] = {
        {"report.pdf", "report.pdf"},
        {"..\\..\\x\\report.pdf", "report.pdf"},
        {"../../x.sh", "x.sh"},
        {"/etc/passwd", "passwd"},
        {"a/b/", "download"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"...", "download"},
        {"  ", "download"},
        {".bashrc", "bashrc"},
        {"..hidden.txt", "hidden.txt"},
        {" spaced name.txt ", "spaced name.txt"},
        {"two\nlines.txt", "two_lines.txt"},
        {"tab\there\x7f.txt", "tab_here_.txt"},
        {"c1\xc2\x85x.txt", "c1_x.txt"},           // NEXT LINE, a C1 control
        {"broken\xff\xfe.txt", "broken__.txt"},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.txt", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.txt"},   // kept as written
        {"\n", "_"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CleanSuggestedDownloadName(r.suggested), r.clean) << r.suggested;

    // A name too long for the file system keeps its extension and whole characters.
    const std::string longName = std::string(300, 'a') + "\xc3\xa9" + ".tar.gz";
    const std::string clean = CleanSuggestedDownloadName(longName);
    EXPECT_LE(clean.size(), 255u);
    EXPECT_EQ(clean.substr(clean.size() - 3), ".gz");
    EXPECT_EQ(CleanSuggestedDownloadName(std::string(254, 'b') + "\xc3\xa9").size(), 254u);
}

TEST(DownloadsFolder, FollowsTheUserDirsFileThenDownloadsThenHome)
{
    TempDir home;
    TempDir config;
    ScopedEnv h("HOME", home.path().substr(0, home.path().size() - 1).c_str());
    ScopedEnv x("XDG_CONFIG_HOME", config.path().c_str());
    const std::string homeDir = home.path();

    // No user-dirs file and no ~/Downloads: the home folder.
    EXPECT_EQ(SystemDownloadsFolder(), homeDir);
    std::filesystem::create_directory(homeDir + "Downloads");
    EXPECT_EQ(SystemDownloadsFolder(), homeDir + "Downloads/");

    // The user-dirs file names another folder, relative to $HOME or absolute.
    std::filesystem::create_directories(homeDir + "Fichiers/T\xc3\xa9l\xc3\xa9" "chargements");
    WriteText(config.file("user-dirs.dirs"), "# written by xdg-user-dirs-update\n"
                                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                             "XDG_DOWNLOAD_DIR=\"$HOME/Fichiers/T\xc3\xa9l\xc3\xa9" "chargements\"\n");
    EXPECT_EQ(SystemDownloadsFolder(), homeDir + "Fichiers/T\xc3\xa9l\xc3\xa9" "chargements/");
    TempDir elsewhere;
    WriteText(config.file("user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"" + elsewhere.path() + "\"\n");
    EXPECT_EQ(SystemDownloadsFolder(), elsewhere.path());

    // A folder that does not exist, a relative value or a broken line: as if unset.
    WriteText(config.file("user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"$HOME/gone\"\n");
    EXPECT_EQ(SystemDownloadsFolder(), homeDir);
    WriteText(config.file("user-dirs.dirs"), "XDG_DOWNLOAD_DIR=\"relative/dl\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fichiers\n");
    EXPECT_EQ(SystemDownloadsFolder(), homeDir + "Downloads/");
}

TEST_F(History, UpdatesFollowTheRunningEntryOfThePath)
{
    auto h = Open();
    h->Update("/d/a.pdf", "Mail", "Downloading");
    h->Update("/d/a.pdf", "Other", "Complete");
    ASSERT_EQ(h->Count(), 1u);
    EXPECT_EQ(h->Entries()[0].State, "Complete");
    EXPECT_EQ(h->Entries()[0].Service, "Mail") << "the service of the running entry stays";
    EXPECT_EQ(h->Entries()[0].When, TLocalDateTime::FromDay(45000, 601 * 60));

    // Two downloads of one path: the end updates the newest running one.
    h->Update("/d/b.zip", "Chat", "Downloading");
    h->Update("/d/b.zip", "Chat", "Downloading");
    h->Update("/d/b.zip", "Chat", "Interrupted");
    ASSERT_EQ(h->Count(), 3u);
    EXPECT_EQ(h->Entries()[0].State, "Interrupted");
    EXPECT_EQ(h->Entries()[1].State, "Downloading");

    // An end with no running entry is a new entry; an empty name is nothing; names are exact.
    h->Update("/d/B.zip", "Chat", "Complete");
    h->Update("", "Chat", "Complete");
    ASSERT_EQ(h->Count(), 4u);
    EXPECT_EQ(h->Entries()[0].FileName, "/d/B.zip");
    EXPECT_EQ(h->Entries()[0].State, "Complete");
}

TEST_F(History, KeepsTheNewest200AndSurvivesARestart)
{
    {
        auto h = Open();
        for (int i = 1; i <= 201; ++i)
            h->Update("/d/file-" + std::to_string(i), "Mail", "Complete");
        EXPECT_EQ(h->Count(), 200u);
        EXPECT_EQ(h->Entries().front().FileName, "/d/file-201");
        EXPECT_EQ(h->Entries().back().FileName, "/d/file-2");
        h->Update("/d/running", "Mail \xe2\x80\x94 work", "Downloading");
    }
    const std::string text = ReadText(path);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    const auto json = nlohmann::json::parse(text);
    ASSERT_EQ(json.size(), 200u);
    EXPECT_EQ(text.rfind("[{\"path\":\"/d/running\",\"service\":\"Mail \xe2\x80\x94 work\",\"state\":\"Downloading\","
                         "\"time\":",
                         0),
              0u);
    EXPECT_DOUBLE_EQ(json[0]["time"].get<double>(), 45000 + 801 / 1440.0);

    auto again = Open();
    ASSERT_EQ(again->Count(), 200u);
    EXPECT_EQ(again->Entries()[0].State, "Interrupted") << "no download survives a restart";
    EXPECT_EQ(again->Entries()[0].Service, "Mail \xe2\x80\x94 work");
    EXPECT_EQ(again->Entries()[0].When, TLocalDateTime::FromDay(45000, 801 * 60));
    EXPECT_EQ(again->Entries()[1].FileName, "/d/file-201");
    EXPECT_EQ(again->Entries()[1].State, "Complete");
}

TEST_F(History, ReadsWhatOthersWroteAndSkipsWhatIsNoEntry)
{
    WriteText(path, " [ {\"time\": 45000.5, \"state\": \"Canceled\", \"extra\": [1], \"path\": \"/d/x\"},\n"
                    "   \"text\", 7, null, {\"path\": \"\"}, {\"service\": \"s\"}, {\"path\": 12},\n"
                    "   {\"path\": \"/d/y\"} ] ");
    auto h = Open();
    ASSERT_EQ(h->Count(), 2u);
    EXPECT_EQ(h->Entries()[0].FileName, "/d/x");
    EXPECT_EQ(h->Entries()[0].State, "Canceled");
    EXPECT_EQ(h->Entries()[0].When, TLocalDateTime::FromDay(45000, 43200));
    EXPECT_EQ(h->Entries()[1].State, "Complete") << "a missing state";
    EXPECT_EQ(h->Entries()[1].Service, "");
    EXPECT_EQ(h->Entries()[1].When, TLocalDateTime{}) << "a missing time is 30 December 1899";

    // 250 usable objects: the first 200 are read.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 250; ++i)
        many.push_back({{"path", "/d/" + std::to_string(i)}});
    WriteText(path, many.dump());
    h->Load();
    ASSERT_EQ(h->Count(), 200u);
    EXPECT_EQ(h->Entries().back().FileName, "/d/199");

    // An array of strings is a history without entries, not a damaged file.
    WriteText(path, "[\"a\", \"b\"]");
    StderrCapture err;
    h->Load();
    EXPECT_EQ(h->Count(), 0u);
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(FileExists(path));
}

TEST_F(History, DamagedFileIsSetAsideAndTheListStartsEmpty)
{
    const std::string damaged[] = {
        "[{\"path\": \"/d/a\", \"state\": \"Compl",    // truncated by a crash
        "{\"path\": \"/d/a\"}",                         // an object, not a list
        "not json at all",
        "",
        "[{\"path\": \"/d/\xff\"}]",                    // not UTF-8
    };
    int n = 0;
    for (const std::string& text : damaged) {
        SCOPED_TRACE(n);
        WriteText(path, text);
        StderrCapture err;
        auto h = Open();
        const std::string line = err.text();
        EXPECT_EQ(h->Count(), 0u);
        const std::string aside = n == 0 ? path + ".damaged" : path + ".damaged." + std::to_string(n);
        EXPECT_EQ(ReadText(aside), text) << "kept as it was";
        EXPECT_FALSE(FileExists(path));
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find("Lumivane: the download history could not be read and was set aside as " + aside),
                  std::string::npos)
            << line;
        // The next save starts a fresh file; the damaged one stays.
        h->Update("/d/new", "Mail", "Complete");
        EXPECT_EQ(nlohmann::json::parse(ReadText(path)).size(), 1u);
        EXPECT_EQ(ReadText(aside), text);
        std::filesystem::remove(path);
        ++n;
    }
}

TEST_F(History, FailedSavesAreReportedAndLoseNothing)
{
    auto h = Open();
    h->Update("/d/first", "Mail", "Complete");

    // The file's place is taken by a folder with something in it: the rename fails.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    WriteText(path + "/keep", "x");
    EXPECT_THROW(h->Update("/d/second", "Mail", "Downloading"), ELumivaneError);
    ASSERT_EQ(h->Count(), 2u) << "the entry stays in memory";
    EXPECT_EQ(h->Entries()[0].FileName, "/d/second");
    EXPECT_FALSE(FileExists(path + ".tmp"));
    EXPECT_THROW(h->Clear(), ELumivaneError);
    EXPECT_EQ(h->Count(), 2u) << "a list that could not be cleared on disk is not cleared on screen";

    // Once the place is free again the next change writes everything.
    std::filesystem::remove_all(path);
    h->Update("/d/second", "Mail", "Complete");
    EXPECT_EQ(nlohmann::json::parse(ReadText(path)).size(), 2u);
    h->Clear();
    EXPECT_EQ(h->Count(), 0u);
    EXPECT_EQ(ReadText(path), "[]\r\n");

    // A folder that cannot be made (a file stands where it would go).
    WriteText(dir.file("blocker"), "x");
    TDownloadHistory nowhere(dir.file("blocker/sub/download-history.json"));
    EXPECT_THROW(nowhere.Update("/d/x", "Mail", "Complete"), ELumivaneError);
    EXPECT_EQ(nowhere.Count(), 1u);
}

TEST_F(History, ReadersHearOfEveryChange)
{
    auto h = Open();
    int calls = 0;
    std::size_t seen = 0;
    const int id = h->AddChangeHandler([&] {
        ++calls;
        seen = h->Count();
    });
    h->Update("/d/a", "Mail", "Downloading");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 1u);
    h->Update("", "Mail", "Complete");
    EXPECT_EQ(calls, 1) << "nothing changed";
    h->Clear();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, 0u);

    // Also when the save after the change fails: the list did change.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    WriteText(path + "/keep", "x");
    EXPECT_THROW(h->Update("/d/b", "Mail", "Complete"), ELumivaneError);
    EXPECT_EQ(calls, 3);
    h->RemoveChangeHandler(id);
    EXPECT_THROW(h->Update("/d/c", "Mail", "Complete"), ELumivaneError);
    EXPECT_EQ(calls, 3);
}

TEST_F(History, AWriterKilledAtAnyMomentLeavesAReadableHistory)
{
    // A child process saves the history again and again; it is killed after a growing number of
    // saves, at whatever point of a write it happens to be. Every time the file must read as a
    // whole history: the old one or the new one, never a damaged one.
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const int savesBeforeKill = round * round * 3;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TDownloadHistory writer(path);
            for (long i = 0;; ++i)
                writer.Update("/d/" + std::string(i % 97 + 1, 'x') + std::to_string(i), "Mail", i % 2 ? "Complete" : "Downloading");
        }
        // Wait until the child has replaced the file that many times (it grows by one entry per
        // save until it holds 200), then kill it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        struct stat st {};
        std::tuple<ino_t, off_t, long, time_t> last{};
        int replaced = 0;
        while (replaced < savesBeforeKill && std::chrono::steady_clock::now() < deadline) {
            if (::stat(path.c_str(), &st) == 0) {
                const auto now = std::make_tuple(st.st_ino, st.st_size, st.st_mtim.tv_nsec, st.st_mtim.tv_sec);
                if (now != last) {
                    last = now;
                    ++replaced;
                }
            }
            std::this_thread::yield();
        }
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_GT(replaced, 0);

        StderrCapture err;
        TDownloadHistory reader(path);
        EXPECT_EQ(err.text(), "") << "never set aside";
        EXPECT_GT(reader.Count(), 0u);
        EXPECT_FALSE(FileExists(path + ".damaged"));
        EXPECT_NO_THROW(nlohmann::json::parse(ReadText(path)));
        // A ".tmp" left by the killed writer does not stop the next save.
        reader.Update("/d/after", "Mail", "Complete");
        EXPECT_EQ(nlohmann::json::parse(ReadText(path))[0]["path"], "/d/after");
    }
}
