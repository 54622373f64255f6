/*
 * Checks the small system helpers against the real file system, environment and standard error:
 * one-line diagnostics, configuration and asset paths, atomic file replacement and secure random
 * bytes. The file tests work in temporary folders and look at what is left on disk afterwards,
 * including modes, links and temporary names, since a correct content alone would not show a
 * damaged link or a leftover file.
 */
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uDiagnostics.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uSecureRandom.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace testsupport;

TEST(Diagnostics, OneLinePerCallEvenWithLineBreaks)
{
    StderrCapture cap;
    WriteDiagnostic("Lumivane: first\nsecond\r");
    WriteDiagnostic("Lumivane: next");
    // The inner line feed and the closing carriage return each become a space, hence the blank
    // after "second"; the call then adds its own line end.
    EXPECT_EQ(cap.text(), "Lumivane: first second \nLumivane: next\n");
}

TEST(Paths, ConfigFolderFollowsXdgConfigHome)
{
    TempDir dir;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
        EXPECT_EQ(ConfigFolder(), dir.path() + "Lumivane/");
        EXPECT_EQ(EnsureConfigFolder(), dir.path() + "Lumivane/");
        EXPECT_TRUE(DirectoryExists(dir.path() + "Lumivane"));
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(ConfigFolder(), "/home/someone/.config/Lumivane/");
    }
}

TEST(Paths, AssetsAreBesideTheExecutableFolder)
{
    const std::string exe = ExecutableFolder();
    // Stops here on an empty path, because back() on an empty string is undefined.
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    const std::string assets = AssetsPath();
    EXPECT_EQ(assets.back(), '/');
    // The path is already resolved, with no step up left in it, and its closing slash lets callers
    // append names directly.
    EXPECT_EQ(assets.find(".."), std::string::npos);
    EXPECT_EQ(AssetsPath("fonts/"), assets + "fonts/");
    EXPECT_EQ(AssetsPath("filters/easylist.txt"), assets + "filters/easylist.txt");
}

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string target = dir.file("data.json");
    WriteFileAtomically(target, "first");
    ::chmod(target.c_str(), 0640);
    // The mode was changed after the first write, so this second one has to carry 0640 over to the
    // file that takes the old one's place.
    WriteFileAtomically(target, "second");
    std::string content;
    ASSERT_TRUE(ReadWholeFile(target, content));
    EXPECT_EQ(content, "second");
    EXPECT_FALSE(FileExists(target + ".tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFile, SymbolicLinksStayAndTheirTargetIsReplaced)
{
    struct Case {
        const char* name;
        std::string linkText;  // what the link holds; relative texts count from the link's folder
        std::string target;    // the file that must receive the content
    };
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.file("dotfiles/lumivane")));
    const Case cases[] = {
        {"absolute link", dir.file("dotfiles/lumivane/prefs-a.ini"), dir.file("dotfiles/lumivane/prefs-a.ini")},
        {"relative link", "dotfiles/lumivane/prefs-b.ini", dir.file("dotfiles/lumivane/prefs-b.ini")},
        {"link to a link", "chain-end.ini", dir.file("dotfiles/prefs-c.ini")},
        {"link to a file not made yet", dir.file("dotfiles/prefs-d.ini"), dir.file("dotfiles/prefs-d.ini")},
    };
    // Makes a chain of two: the case's link points to chain-end.ini, which points to
    // dotfiles/prefs-c.ini. The relative text counts from the folder of chain-end.ini.
    ASSERT_EQ(::symlink("dotfiles/prefs-c.ini", dir.file("chain-end.ini").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dir.file(std::string("link-") + c.name);
        ASSERT_EQ(::symlink(c.linkText.c_str(), link.c_str()), 0);
        // The last case leaves its target absent, so the write must create a file through a
        // dangling link; there is no earlier mode to keep.
        if (std::string(c.name) != "link to a file not made yet") {
            WriteFileAtomically(c.target, "old");
            ::chmod(c.target.c_str(), 0640);
        }
        WriteFileAtomically(link, "[window]\nsaved=1\n");
        struct stat st {};
        // lstat looks at the link itself. A rename onto the link's own name would leave a regular
        // file here and the target with its old content.
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        std::string content;
        ASSERT_TRUE(ReadWholeFile(c.target, content));
        EXPECT_EQ(content, "[window]\nsaved=1\n");
        EXPECT_FALSE(FileExists(c.target + ".tmp"));
        EXPECT_FALSE(FileExists(link + ".tmp"));
        if (std::string(c.name) != "link to a file not made yet") {
            ASSERT_EQ(::stat(c.target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
    }
    // A loop of links is refused as a write error, and nothing is left behind.
    ASSERT_EQ(::symlink("loop-b", dir.file("loop-a").c_str()), 0);
    // loop-a leads to loop-b and back, so following the links never reaches a file.
    ASSERT_EQ(::symlink("loop-a", dir.file("loop-b").c_str()), 0);
    EXPECT_THROW(WriteFileAtomically(dir.file("loop-a"), "x"), ELumivaneError);
}

TEST(AtomicFile, FailureKeepsTheOldFileAndRaises)
{
    TempDir dir;
    const std::string target = dir.file("prefs.ini");
    WriteFileAtomically(target, "old");
    // A folder in the way of the temporary name makes the write fail before the rename.
    ASSERT_TRUE(ForceDirectories(target + ".tmp"));
    EXPECT_THROW(WriteFileAtomically(target, "new"), ELumivaneError);
    std::string content;
    ASSERT_TRUE(ReadWholeFile(target, content));
    EXPECT_EQ(content, "old");
    // Missing parent folders are not created; the write raises instead.
    EXPECT_THROW(WriteFileAtomically(dir.file("missing/dir/file"), "x"), ELumivaneError);
}

TEST(SecureRandom, FillsEveryByteAndDiffersBetweenDraws)
{
    // A buffer well beyond one page: every byte is written, and two draws do not repeat.
    std::vector<unsigned char> first(70000, 0), second(70000, 0);
    ASSERT_TRUE(FillSecureRandom(first.data(), first.size()));
    ASSERT_TRUE(FillSecureRandom(second.data(), second.size()));
    // With 70000 random bytes in each buffer, equal draws by chance are out of the question.
    EXPECT_NE(first, second);
    // Zero bytes in the last 4 KiB of a truly filled buffer are rare; all zero would be a short fill.
    EXPECT_FALSE(std::all_of(first.end() - 4096, first.end(), [](unsigned char c) { return c == 0; }));
    // A request for no bytes succeeds, even with a null pointer.
    EXPECT_TRUE(FillSecureRandom(nullptr, 0));
}
