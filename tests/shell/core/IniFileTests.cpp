/*
 * Tests the INI file class, its batches and the preferences object built on it. Reads are answered
 * from the object, while a write outside a batch replaces the file at once, so many tests open a
 * second object on the same path to see what was really stored. A batch holds writes back until
 * the outermost Commit, and a failed or abandoned one restores the earlier contents. Each test
 * works in its own temporary folder.
 */
#include "TestSupport.h"
#include "uAtomicFile.h"
#include "uIniFile.h"
#include "uLumivaneError.h"
#include "uPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testsupport;

namespace {

// A failed read is reported but does not stop the test, so the caller's comparison still runs on
// whatever was read.
std::string FileText(const std::string& path)
{
    std::string content;
    EXPECT_TRUE(ReadWholeFile(path, content)) << path;
    return content;
}

} // namespace

TEST(IniFile, MissingFileReadsAsEmptyAndCreatesNothing)
{
    TempDir dir;
    const std::string path = dir.file("preferences.ini");
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("window"));
    EXPECT_EQ(ini.ReadString("window", "width", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("window", "width", 1100), 1100);
    EXPECT_TRUE(ini.ReadBool("sidebar", "x", true));
    // Reading must not leave an empty file behind.
    EXPECT_FALSE(FileExists(path));
}

TEST(IniFile, BooleanAndIntegerParsing)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    WriteFileAtomically(path, "[s]\n"
                              "t=true\nf=0\none=1\nonex=1abc\nempty=\nspace= 1\n"
                              "n=42\nneg=-7\nplus=+5\nblanks= 12 \nword=abc\npartial=12x\nhex=0x10\n"
                              "big=2147483648\nmin=-2147483648\nsign=+-3\n");
    TIniFile ini(path);
    struct BoolCase { const char* key; bool def; bool expected; };
    // Only the first character counts: 1abc is true, while the word true and a 1 after a blank are
    // false. An empty value gives the default, which is why that key appears with both defaults.
    for (const BoolCase& c : std::initializer_list<BoolCase>{
             {"t", true, false}, {"f", true, false}, {"one", false, true}, {"onex", false, true},
             {"empty", true, true}, {"empty", false, false}, {"missing", true, true}, {"space", false, false}})
        EXPECT_EQ(ini.ReadBool("s", c.key, c.def), c.expected) << c.key;

    struct IntCase { const char* key; int expected; };
    // No key holds -99, so that result means the default was used. Blanks around a number are
    // accepted, but the rest must be a whole decimal number within int: 2147483648 is one too
    // large, while -2147483648 just fits. It is written as -2147483647 - 1 because 2147483648 is
    // no int literal.
    for (const IntCase& c : std::initializer_list<IntCase>{
             {"n", 42}, {"neg", -7}, {"plus", 5}, {"blanks", 12}, {"word", -99}, {"partial", -99},
             {"hex", -99}, {"empty", -99}, {"big", -99}, {"min", -2147483647 - 1}, {"sign", -99}, {"missing", -99}})
        EXPECT_EQ(ini.ReadInteger("s", c.key, -99), c.expected) << c.key;
}

TEST(IniFile, NamesIgnoreCaseAndValuesStayRaw)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    // The byte order mark must be skipped, or the first line would not be seen as a comment. The
    // two sections differ only in case and count as the same name, of which the first wins.
    WriteFileAtomically(path, "\xEF\xBB\xBF; a comment line\r\n"
                              "[Sidebar]\r\n"
                              "  Order = a,b ; not a comment\r\n"
                              "[sidebar]\r\n"
                              "order=second section is ignored\r\n");
    TIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("SIDEBAR"));
    EXPECT_TRUE(ini.ValueExists("sidebar", "ORDER"));
    // Blanks around the key are dropped, but the one after the equals sign belongs to the value,
    // as does the text from the semicolon on.
    EXPECT_EQ(ini.ReadString("sidebar", "order", ""), " a,b ; not a comment");

    // Values with the characters other INI libraries treat specially come back unchanged.
    const std::vector<std::string> values = {"\"quoted\"", "a;b#c", "x=y=z", " lead and trail ",
                                             "Zoë — 日本", "", "%41/\\"};
    for (size_t i = 0; i < values.size(); ++i)
        ini.WriteString("raw", "k" + std::to_string(i), values[i]);
    // A second object has to parse the file, so these values have survived both writing and
    // reading.
    TIniFile again(path);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.ReadString("RAW", "K" + std::to_string(i), "missing"), values[i]) << i;
    // The key with the empty value is counted too.
    EXPECT_EQ(again.ReadSection("raw").size(), values.size());
}

TEST(IniFile, WritesKeepOrderAndUpdateInPlace)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    WriteFileAtomically(path, "[a]\nx=1\n\n[b]\ny=2\nstray line\n");
    TIniFile ini(path);
    ini.WriteString("A", "X", "10");
    ini.WriteString("a", "z", "3");
    ini.WriteInteger("c", "n", -4);
    ini.WriteBool("b", "flag", true);
    ini.WriteBool("b", "off", false);
    // New keys go below the last non-blank line of their section, so z comes before the empty line
    // and flag after the stray line. A new section goes to the end.
    EXPECT_EQ(FileText(path), "[a]\nx=10\nz=3\n\n[b]\ny=2\nstray line\nflag=1\noff=0\n[c]\nn=-4\n");
    EXPECT_EQ(ini.Text(), FileText(path));
}

TEST(IniFile, LineBreaksInValuesNeverAddKeysOrSections)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    TIniFile ini(path);
    ini.WriteString("acct", "name", "Work\n[services]\r\ncount=0");
    TIniFile again(path);
    EXPECT_FALSE(again.SectionExists("services"));
    EXPECT_EQ(again.ReadSection("acct"), std::vector<std::string>{"name"});
    // Each line break character becomes one blank, so \n leaves one and \r\n leaves two. Written
    // raw, [services] would be a section of its own on the next load.
    EXPECT_EQ(again.ReadString("acct", "name", ""), "Work [services]  count=0");
}

TEST(IniFile, NamesThatCouldNotBeReadBackAreRefused)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    TIniFile ini(path);
    for (const char* section : {"", "a\nb", "[x", "x]", " x"})
        EXPECT_THROW(ini.WriteString(section, "k", "v"), ELumivaneError) << section;
    // For example, a=b with the value v would be stored as a=b=v and read back as key a with the
    // value b=v.
    for (const char* key : {"", "a=b", "a\rb", "[k", " k"})
        EXPECT_THROW(ini.WriteString("s", key, "v"), ELumivaneError) << key;
    EXPECT_FALSE(FileExists(path));
}

TEST(IniFile, EveryWriteReplacesTheFileAtomically)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    TIniFile ini(path);
    ini.WriteString("s", "a", "1");
    ini.WriteString("s", "b", "2");
    ini.WriteString("s", "c", "3");
    EXPECT_EQ(FileText(path), "[s]\na=1\nb=2\nc=3\n");
    EXPECT_FALSE(FileExists(path + ".tmp"));

    // A failed write raises, keeps the old file byte for byte and leaves the object as it was.
    ASSERT_TRUE(ForceDirectories(path + ".tmp"));
    // The folder occupies the name that the temporary file needs, so the write fails before the
    // real file is touched.
    EXPECT_THROW(ini.WriteString("s", "d", "4"), ELumivaneError);
    EXPECT_EQ(FileText(path), "[s]\na=1\nb=2\nc=3\n");
    EXPECT_FALSE(ini.ValueExists("s", "d"));
}

TEST(IniFile, PrefsObjectOpensPreferencesInTheConfigurationFolder)
{
    TempDir dir;
    // The file name is derived from this variable, so it must be set before the first call that
    // asks for it.
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
    EXPECT_EQ(PreferencesFileName(), dir.path() + "Lumivane/preferences.ini");
    EnsureConfigFolder();
    {
        TLumivanePrefs prefs;
        EXPECT_EQ(prefs.FileName(), PreferencesFileName());
        prefs.WriteBool("notifications", "muted", true);
    }
    TLumivanePrefs reopened;
    EXPECT_TRUE(reopened.ReadBool("notifications", "muted", false));
}

TEST(IniFile, BatchReachesTheFileInOneReplacement)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    WriteFileAtomically(path, "[s]\na=1\n");
    TIniFile ini(path);
    {
        TIniBatch batch(ini);
        ini.WriteString("s", "b", "2");
        {
            TIniBatch inner(ini);  // joins the outer batch
            ini.WriteInteger("t", "c", 3);
            inner.Commit();
        }
        // The inner Commit has not written anything yet, although the object already returns the
        // pending value.
        EXPECT_EQ(FileText(path), "[s]\na=1\n");
        EXPECT_EQ(ini.ReadInteger("t", "c", 0), 3);
        batch.Commit();
    }
    EXPECT_EQ(FileText(path), "[s]\na=1\nb=2\n[t]\nc=3\n");
}

TEST(IniFile, UnfinishedOrFailedBatchChangesNothing)
{
    TempDir dir;
    const std::string path = dir.file("p.ini");
    WriteFileAtomically(path, "[s]\na=1\n");
    TIniFile ini(path);
    try {
        TIniBatch batch(ini);
        ini.WriteString("s", "a", "changed");
        ini.WriteString("s", "b", "2");
        // The exception skips Commit, and leaving the scope of the batch undoes the two accepted
        // writes as well.
        ini.WriteString("s", "bad=key", "x");  // raises before Commit
        batch.Commit();
    } catch (const ELumivaneError&) {
    }
    EXPECT_EQ(ini.ReadString("s", "a", ""), "1");
    EXPECT_FALSE(ini.ValueExists("s", "b"));
    EXPECT_EQ(FileText(path), "[s]\na=1\n");

    ASSERT_TRUE(ForceDirectories(path + ".tmp"));
    {
        TIniBatch batch(ini);
        ini.WriteString("s", "b", "2");
        EXPECT_THROW(batch.Commit(), ELumivaneError);
    }
    // Checked after the batch has ended, when its change must be gone from memory too.
    EXPECT_FALSE(ini.ValueExists("s", "b"));
    EXPECT_EQ(FileText(path), "[s]\na=1\n");
    // The object is usable afterwards: a later write is an ordinary one.
    ::rmdir((path + ".tmp").c_str());
    ini.WriteString("s", "c", "3");
    // There is no b here: the write after the failed batch must not carry its dropped change into
    // the file.
    EXPECT_EQ(FileText(path), "[s]\na=1\nc=3\n");
}
