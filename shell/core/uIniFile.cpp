/*
 * Keeps an ini file in memory as ordered lines, answers reads from that copy and rewrites the
 * whole file on a change. Raw text is stored beside each parsed key and value, so comments, blank
 * lines and untouched entries are written back as they were read, apart from their line ends.
 * WriteString and the typed writers on top of it run inside a TIniBatch. The outermost batch
 * copies the content, edits change memory only, and then either Commit writes the file or the
 * destructor puts the copy back.
 */
#include "uIniFile.h"

#include "uAtomicFile.h"
#include "uCalendarText.h"
#include "uLumivaneError.h"
#include "uPaths.h"

#include <charconv>
#include <limits>

namespace {

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

void CheckSectionName(const std::string& Section)
{
    // Parse trims the text between the brackets, so a name with outer blanks would not be found
    // again after a reload, and a line break would split the header in two.
    if (Section.empty() || HasLineBreak(Section) || TrimText(Section) != Section
        || Section.front() == '[' || Section.back() == ']')
        throw ELumivaneError("Invalid settings section name");
}

void CheckKeyName(const std::string& Key)
{
    // Parse ends the key at the first "=", so key "a=b" with value 1 would come back as key "a"
    // with value "b=1". A leading "[" could turn the line into a header, as in "[k=v]".
    if (Key.empty() || HasLineBreak(Key) || TrimText(Key) != Key || Key.find('=') != std::string::npos
        || Key.front() == '[')
        throw ELumivaneError("Invalid settings key name");
}

} // namespace

// A line break inside a value would start a new line that Parse could read as another key or
// section: "a", a newline and "[b]" is stored as "a [b]".
std::string IniSafeValue(const std::string& Value)
{
    std::string out = Value;
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::string PreferencesFileName()
{
    return ConfigFolder() + "preferences.ini";
}

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName))
{
    std::string content;
    // When the file cannot be read the object stays empty, and reads return their defaults.
    if (ReadWholeFile(FFileName, content))
        Parse(content);
}

void TIniFile::Parse(const std::string& Content)
{
    std::string::size_type pos = 0;
    // A byte order mark would stick to the first line and hide a section header there. Text does
    // not write it back.
    if (Content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < Content.size()) {
        auto end = Content.find('\n', pos);
        if (end == std::string::npos)
            end = Content.size();
        std::string line = Content.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        const std::string trimmed = TrimText(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            FSections.push_back(TSection{line, TrimText(trimmed.substr(1, trimmed.size() - 2)), {}});
            continue;
        }
        TLine entry{line, {}, {}};
        // Only the first "=" splits, so "url=a=b" has the value "a=b". The value keeps its blanks,
        // while a line without "=" keeps an empty key and is carried along as plain text.
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            entry.Key = TrimText(line.substr(0, eq));
            entry.Value = line.substr(eq + 1);
        }
        (FSections.empty() ? FPreamble : FSections.back().Lines).push_back(std::move(entry));
    }
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& Section) const
{
    // The first section of that name wins, for reads and for SetValue alike. The pointer returned
    // holds only until the sections change.
    for (const auto& s : FSections)
        if (SameTextAscii(s.Name, Section))
            return &s;
    return nullptr;
}

const TIniFile::TLine* TIniFile::FindKey(const std::string& Section, const std::string& Key) const
{
    const TSection* s = FindSection(Section);
    // Comments and blank lines are stored with an empty key, so an empty name must not be looked
    // up.
    if (!s || Key.empty())
        return nullptr;
    for (const auto& line : s->Lines)
        if (!line.Key.empty() && SameTextAscii(line.Key, Key))
            return &line;
    return nullptr;
}

bool TIniFile::SectionExists(const std::string& Section) const
{
    return FindSection(Section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Key) const
{
    return FindKey(Section, Key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const
{
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(Section))
        for (const auto& line : s->Lines)
            if (!line.Key.empty())
                keys.push_back(line.Key);
    return keys;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const
{
    const TLine* line = FindKey(Section, Key);
    return line ? line->Value : Default;
}

std::optional<int> ParseIniInteger(const std::string& Value)
{
    const std::string text = TrimText(Value);
    if (text.empty())
        return std::nullopt;
    // from_chars takes "-" but not "+"; a leading "+" is plain decimal text too.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // "+5" is read as 5. In "+-5" the plus stays and makes from_chars fail; skipping it would give
    // -5.
    if (*first == '+' && text.size() > 1 && first[1] != '-')
        ++first;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // Parsing into a wider type lets 3000000000 be read and then refused by the range test. ptr !=
    // last refuses trailing text such as "12px".
    if (ec != std::errc() || ptr != last || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int Default) const
{
    const TLine* line = FindKey(Section, Key);
    if (!line)
        return Default;
    return ParseIniInteger(line->Value).value_or(Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) const
{
    const TLine* line = FindKey(Section, Key);
    if (!line || line->Value.empty())
        return Default;
    // Only the first character counts, and the value is not trimmed: "1" is true, while "true" and
    // " 1" are false. An empty value has already given the default.
    return line->Value.front() == '1';
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value)
{
    // Both names are checked before the batch begins, so a bad one throws with nothing changed.
    CheckSectionName(Section);
    CheckKeyName(Key);
    // A single write is a batch of one: the object changes only once the file holds the change.
    TIniBatch batch(*this);
    SetValue(Section, Key, IniSafeValue(Value));
    batch.Commit();
}

void TIniFile::SetValue(const std::string& Section, const std::string& Key, const std::string& Value)
{
    TSection* section = nullptr;
    for (auto& s : FSections)
        if (SameTextAscii(s.Name, Section)) {
            section = &s;
            break;
        }
    if (!section) {
        FSections.push_back(TSection{"[" + Section + "]", Section, {}});
        // Taken after the push_back, which may move the sections to new storage.
        section = &FSections.back();
    }
    for (auto& l : section->Lines)
        if (!l.Key.empty() && SameTextAscii(l.Key, Key)) {
            l.Value = Value;
            // The line is rebuilt with the key's existing spelling but without blanks around "=":
            // "Size = 5" set through "size" to 7 becomes "Size=7".
            l.Raw = l.Key + "=" + Value;
            return;
        }
    // New keys go after the section's last key, before trailing blank lines.
    auto at = section->Lines.end();
    while (at != section->Lines.begin() && TrimText((at - 1)->Raw).empty())
        --at;
    section->Lines.insert(at, TLine{Key + "=" + Value, Key, Value});
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int Value)
{
    WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value)
{
    WriteString(Section, Key, Value ? "1" : "0");
}

std::string TIniFile::Text() const
{
    std::string out;
    for (const auto& line : FPreamble)
        out += line.Raw + "\n";
    for (const auto& s : FSections) {
        out += s.Header + "\n";
        for (const auto& line : s.Lines)
            out += line.Raw + "\n";
    }
    return out;
}

// A batch opened while another is active is not the outer one: it saves no copy and its Commit
// does nothing, so the outermost batch alone decides whether all the edits are kept. The TIniFile
// must outlive the batch.
TIniBatch::TIniBatch(TIniFile& Ini) : FIni(Ini), FOuter(!Ini.FBatching)
{
    if (FOuter) {
        FSavedPreamble = FIni.FPreamble;
        FSavedSections = FIni.FSections;
        FIni.FBatching = true;
    }
}

TIniBatch::~TIniBatch()
{
    // Also reached when the write in Commit throws, because FDone is still false then; memory goes
    // back to the content from before the batch.
    if (FOuter && !FDone) {
        FIni.FPreamble = std::move(FSavedPreamble);
        FIni.FSections = std::move(FSavedSections);
        FIni.FBatching = false;
    }
}

void TIniBatch::Commit()
{
    if (!FOuter || FDone)
        return;
    // The write must come before the two flags, since a failure has to leave the batch open for
    // the destructor to undo. After a successful Commit, a further WriteString starts a batch of
    // its own.
    WriteFileAtomically(FIni.FFileName, FIni.Text());
    FIni.FBatching = false;
    FDone = true;
}

TLumivanePrefs::TLumivanePrefs() : TIniFile(PreferencesFileName()) {}
