// The main window and the download history: what the views report goes into
// "download-history.json" under the account's name; failures are reported, never hidden.
#include "ContainerTestSupport.h"

#include "uAtomicFile.h"
#include "uDownloads.h"
#include "uPaths.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using testsupport::StderrCapture;

namespace {

// One account with a name of its own and one without, so both sources of the name in the history
// are covered: "Team chat" and the provider's "Gmail".
const char* const TwoAccounts = "[services]\nversion=1\ncount=2\nid0=slack-a\nid1=gmail-b\n"
                                "[service-slack-a]\nprovider=slack\nparent=\n"
                                "[service-gmail-b]\nprovider=gmail\nparent=\n"
                                "[slack-a]\nname=Team chat\n"
                                "[sidebar]\norder=slack-a,gmail-b\n";

std::string ReadText(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// The view's report as the engine-backed view makes it, posted to the window.
void Report(WindowHarness& h, int index, const std::string& file, const std::string& state)
{
    // Calling an empty callback would fail far less clearly. The assertion leaves only this
    // helper, not the test that called it. The flush is needed because the report reaches the
    // history through the event queue.
    ASSERT_TRUE(h.view(index).downloadChanged);
    h.view(index).downloadChanged(file, state);
    WindowHarness::flush();
}

// The file's place taken by a folder with something in it: every save fails.
void BlockHistoryFile(const std::string& path)
{
    // The file has to go first, since a folder cannot be created in its place. The file inside
    // keeps the folder from being removed as an empty one, so tests undo this with remove_all.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    std::ofstream(path + "/keep") << "x";
}

} // namespace

// Follows three downloads through the list, the file and a restart.
TEST(ContainerDownloads, ReportsOfTheViewsGoIntoTheHistoryUnderTheAccountsName)
{
    WindowHarness h;
    h.writePrefs(TwoAccounts);
    TContainerForm& w = h.open();
    ASSERT_TRUE(w.DownloadHistory);
    EXPECT_EQ(w.DownloadHistory->Path(), h.config() + "download-history.json");

    Report(h, 0, "/home/u/Downloads/a.pdf", "Downloading");
    Report(h, 1, "/home/u/Downloads/b.zip", "Downloading");
    ASSERT_EQ(w.DownloadHistory->Count(), 2u);
    // The newest download comes first, so the Slack account's file, reported before the other, is
    // at index 1.
    EXPECT_EQ(w.DownloadHistory->Entries()[1].Service, "Team chat");
    EXPECT_EQ(w.DownloadHistory->Entries()[0].Service, "Gmail");
    Report(h, 0, "/home/u/Downloads/a.pdf", "Complete");
    // A second report for the same path updates its entry where it stands; the saved list still
    // has two entries.
    EXPECT_EQ(w.DownloadHistory->Entries()[1].State, "Complete");
    const auto saved = nlohmann::json::parse(ReadText(h.config() + "download-history.json"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1]["path"], "/home/u/Downloads/a.pdf");
    EXPECT_EQ(saved[1]["state"], "Complete");

    // An account that is gone: its downloads still end in the list, under "Service".
    h.dialogs.confirmAnswers.push_back(true);
    // Removal asks for confirmation, so the answer is queued beforehand. The slot stays empty and
    // the other indexes do not shift, which lets the removed account's view still report as number
    // 1.
    w.RemoveService(1);
    ASSERT_EQ(w.ServiceButtons[1], nullptr);
    Report(h, 1, "/home/u/Downloads/c.iso", "Complete");
    EXPECT_EQ(w.DownloadHistory->Entries()[0].Service, "Service");
    EXPECT_TRUE(h.dialogs.shown.empty());

    // The history is there again after a restart, the running download as interrupted.
    h.destroy();
    TContainerForm& again = h.open();
    ASSERT_EQ(again.DownloadHistory->Count(), 3u);
    // Index 1 is now b.zip, pushed down by c.iso. It was last saved as "Downloading", a state that
    // cannot outlive the program.
    EXPECT_EQ(again.DownloadHistory->Entries()[1].State, "Interrupted");
}

// Separates the two ways of reporting: standard error gets a line for each failed save, the user
// one message until a save succeeds.
TEST(ContainerDownloads, AFailedSaveIsReportedOnceAndTheEntryStays)
{
    WindowHarness h;
    h.writePrefs(TwoAccounts);
    TContainerForm& w = h.open();
    Report(h, 0, "/d/first", "Complete");
    BlockHistoryFile(h.config() + "download-history.json");
    StderrCapture err;
    Report(h, 0, "/d/second", "Downloading");
    Report(h, 0, "/d/second", "Complete");
    const std::string lines = err.text();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find("Lumivane: unable to save download history: Unable to write "), std::string::npos) << lines;
    ASSERT_EQ(h.dialogs.shown.size(), 1u) << "one message for a run of failures";
    EXPECT_EQ(h.dialogs.shown[0].rfind("error: Lumivane: unable to save download history: ", 0), 0u);
    ASSERT_EQ(w.DownloadHistory->Count(), 2u);
    // The second report changed the entry in memory although neither save worked.
    EXPECT_EQ(w.DownloadHistory->Entries()[0].State, "Complete");

    // Once saving works again, everything is written; a later failure is told again.
    std::filesystem::remove_all(h.config() + "download-history.json");
    Report(h, 0, "/d/third", "Complete");
    // Each save writes the whole list, so "/d/second", which never reached the file, is now in it
    // along with the first and third.
    EXPECT_EQ(nlohmann::json::parse(ReadText(h.config() + "download-history.json")).size(), 3u);
    BlockHistoryFile(h.config() + "download-history.json");
    StderrCapture quiet;
    Report(h, 0, "/d/fourth", "Complete");
    // One message from each run of failures: the successful save in between allowed the second.
    EXPECT_EQ(h.dialogs.shown.size(), 2u);
}

TEST(ContainerDownloads, ClearingAndOpeningTheFolderSayWhenTheyFail)
{
    WindowHarness h;
    h.writePrefs(TwoAccounts);
    TContainerForm& w = h.open();
    Report(h, 0, "/d/a", "Complete");
    w.ClearDownloads();
    EXPECT_EQ(w.DownloadHistory->Count(), 0u);
    // Clearing leaves a file with an empty array and does not delete it.
    EXPECT_EQ(ReadText(h.config() + "download-history.json"), "[]\r\n");

    Report(h, 0, "/d/b", "Complete");
    BlockHistoryFile(h.config() + "download-history.json");
    {
        StderrCapture err;
        w.ClearDownloads();
    }
    // List and file stay in step: had the entry vanished here, it would be back at the next start.
    EXPECT_EQ(w.DownloadHistory->Count(), 1u) << "not cleared on screen when the file keeps it";
    ASSERT_EQ(h.dialogs.shown.size(), 1u);
    EXPECT_EQ(h.dialogs.shown[0].rfind("error: Unable to clear the download list: ", 0), 0u);

    w.OpenDownloadsFolder();
    EXPECT_EQ(h.foldersOpened, (std::vector<std::string>{SystemDownloadsFolder()}));
    h.failOpenFolder = true;
    w.OpenDownloadsFolder();
    EXPECT_EQ(h.dialogs.shown.back(), "Unable to open the downloads folder.");
}

TEST(ContainerDownloads, ADamagedHistoryIsSetAsideAtStart)
{
    WindowHarness h;
    h.writePrefs(TwoAccounts);
    ForceDirectories(h.config());
    // The text breaks off inside a key, as after an interrupted write. It must be in place before
    // the window opens, because the history is read then.
    std::ofstream(h.config() + "download-history.json") << "[{\"path\": \"/d/a\", \"sta";
    StderrCapture err;
    TContainerForm& w = h.open();
    const std::string line = err.text();
    EXPECT_EQ(w.DownloadHistory->Count(), 0u);
    // The damaged text is kept unchanged under the new name, while the list starts empty.
    EXPECT_EQ(ReadText(h.config() + "download-history.json.damaged"), "[{\"path\": \"/d/a\", \"sta");
    EXPECT_NE(line.find("Lumivane: the download history could not be read and was set aside as "), std::string::npos)
        << line;
    Report(h, 0, "/d/new", "Complete");
    // The next save creates a fresh, valid file that holds only the new entry.
    EXPECT_EQ(nlohmann::json::parse(ReadText(h.config() + "download-history.json")).size(), 1u);
}
