#pragma once
// A small INI reader and writer that keeps the file's own format: section headers in square
// brackets, then "key=value" lines. Section and key names compare without regard to ASCII case;
// the order of sections, keys and any other line is kept as it was read. Values are raw UTF-8:
// no quote, comment or blank stripping, so what is written is read back unchanged.
//
// Reading rules (one fixed rule set; "blanks" are spaces, tabs and other control characters):
// - a UTF-8 byte-order mark at the start is skipped; lines end at LF, a CR before it is dropped;
// - a line whose text, without surrounding blanks, starts with "[" and ends with "]" is a section
//   header; the name is the text between, without surrounding blanks;
// - any other line with "=" is a key: the key is the text before the first "=" without
//   surrounding blanks, the value everything after it;
// - other lines (blank lines, text without "=") are kept as they are and mean nothing;
// - when a section or key occurs twice, the first one counts.
//
// Every write replaces the whole file at once through a temporary file and a rename, so a
// crash or a full disk never leaves a truncated file; a failed write raises ELumivaneError and
// leaves both the file and this object unchanged. A line break inside a written value becomes
// a space, so a value can never add keys or sections. Writes that belong together (a whole
// account list) go through one TIniBatch, so the file never holds half of them.
#include <optional>
#include <string>
#include <vector>

class TIniFile {
public:
    // Reads `FileName`; a missing or unreadable file reads as empty. Nothing is created until the
    // first write.
    explicit TIniFile(std::string FileName);

    const std::string& FileName() const { return FFileName; }

    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Key) const;
    // The keys of a section in file order (empty when the section does not exist).
    std::vector<std::string> ReadSection(const std::string& Section) const;

    // The raw value, or `Default` when the key is missing.
    std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
    // Decimal text (optional sign, digits, surrounding blanks allowed) in the 32-bit range;
    // a missing key or any other text gives `Default`.
    int ReadInteger(const std::string& Section, const std::string& Key, int Default) const;
    // A missing key or an empty value gives `Default`; otherwise true exactly when the value
    // begins with "1" (so "true" reads as false and "1abc" as true).
    bool ReadBool(const std::string& Section, const std::string& Key, bool Default) const;

    // Each write updates the key in place (or appends it to its section, or appends the section
    // to the file) and rewrites the file. Names that could not be read back as the same section
    // or key (empty, holding a line break, a key holding "=" or starting with "[", a section
    // holding "]" or "[" at its ends) raise ELumivaneError and write nothing.
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Key, int Value);
    void WriteBool(const std::string& Section, const std::string& Key, bool Value);

    // The text that the next write would put in the file.
    std::string Text() const;

private:
    friend class TIniBatch;
    struct TLine {
        std::string Raw;   // the line as read (for lines that are not keys) or as written
        std::string Key;   // empty for a line that holds no key
        std::string Value;
    };
    struct TSection {
        std::string Header;  // the header line as read or written ("[name]")
        std::string Name;
        std::vector<TLine> Lines;
    };

    const TSection* FindSection(const std::string& Section) const;
    const TLine* FindKey(const std::string& Section, const std::string& Key) const;
    void Parse(const std::string& Content);
    // Changes the value in memory only.
    void SetValue(const std::string& Section, const std::string& Key, const std::string& Value);

    std::string FFileName;
    std::vector<TLine> FPreamble;  // lines before the first section header
    std::vector<TSection> FSections;
    bool FBatching = false;  // writes stay in memory until the batch commits
};

// Writes made to `Ini` while the batch is open reach the file together, in one replacement, at
// Commit. A batch that ends without Commit (an exception on the way) puts the object back as it
// was before the batch and leaves the file untouched; so does a Commit that fails (it raises).
// A batch opened inside another one joins it: only the outer batch writes the file.
class TIniBatch {
public:
    explicit TIniBatch(TIniFile& Ini);
    ~TIniBatch();
    TIniBatch(const TIniBatch&) = delete;
    TIniBatch& operator=(const TIniBatch&) = delete;
    void Commit();

private:
    TIniFile& FIni;
    bool FOuter;
    bool FDone = false;
    std::vector<TIniFile::TLine> FSavedPreamble;
    std::vector<TIniFile::TSection> FSavedSections;
};

// The settings file of the workspace, ConfigFolder() + "preferences.ini", opened for one use:
// create it, read or write the keys you need, let it go.
class TLumivanePrefs : public TIniFile {
public:
    TLumivanePrefs();
};

// ConfigFolder() + "preferences.ini".
std::string PreferencesFileName();

// The value as it is stored: CR and LF become spaces.
std::string IniSafeValue(const std::string& Value);

// Decimal text as ReadInteger takes it; nothing for any other text.
std::optional<int> ParseIniInteger(const std::string& Value);
