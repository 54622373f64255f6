/*
 * Picks the folder downloads go to and reduces a suggested file name to one plain name. The folder
 * comes from a chain of fallbacks: the user-dirs.dirs entry, then Downloads under the home folder,
 * then the home folder itself if the chosen candidate is not a directory. The name goes through
 * steps whose order matters: the path is cut off, broken bytes are replaced, the ends are trimmed,
 * and only then is the length limited, because the shortening relies on valid UTF-8.
 */
#include "uDownloads.h"

#include "uAtomicFile.h"
#include "uPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxExtensionBytes = 32;

// A relative HOME is passed over like a missing one, since the paths built on the result must be
// absolute. The password database comes next and "/" last, so the result is never empty.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The value of `key` in a user-dirs.dirs text: `KEY="$HOME/path"` or `KEY="/absolute"`, with
// backslash escapes as the shell reads them inside double quotes. Empty when it is missing or
// relative.
std::string UserDirValue(const std::string& text, const std::string& key, const std::string& home)
{
    std::istringstream lines(text);
    std::string line, found;
    while (std::getline(lines, line)) {
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#' || line.compare(p, key.size(), key) != 0)
            continue;
        p += key.size();
        // The prefix test above also lets a longer name such as XDG_DOWNLOAD_DIRS through;
        // requiring "=" right after the key rejects it.
        if (p >= line.size() || line[p] != '=' || p + 1 >= line.size() || line[p + 1] != '"')
            continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = p + 2; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed)
            continue;
        // Only a whole $HOME counts: "$HOME/Get" expands, while "$HOMEWORK/x" stays as it is and
        // then fails the leading slash test.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        if (!value.empty() && value[0] == '/')
            found = value;   // the last assignment wins, as when the shell reads the file
    }
    return found;
}

std::string UserDirsFile(const std::string& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string folder = config && config[0] == '/' ? std::string(config) : home + "/.config";
    return WithSlash(folder) + "user-dirs.dirs";
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
std::size_t Utf8Length(const std::string& s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    // 0x7F >> n keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    unsigned cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // The smallest code point each length may carry, indexed by length. It rejects overlong forms:
    // C0 AF decodes to 0x2F, a "/", which is below 0x80.
    const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Valid UTF-8 with every control character (C0, DEL, C1) and every broken byte as "_".
std::string Sanitised(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8Length(s, i);
        const auto c = static_cast<unsigned char>(s[i]);
        // C1 controls are U+0080 to U+009F, encoded as C2 80 to C2 9F. Testing n == 2 first keeps
        // s[i + 1] in range.
        const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0;
        if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7F)) || c1) {
            out += '_';
            i += n == 0 ? 1 : n;
            continue;
        }
        out.append(s, i, n);
        i += n;
    }
    return out;
}

// The longest prefix of `s` of at most `bytes` bytes that ends on a character boundary.
std::string Prefix(const std::string& s, std::size_t bytes)
{
    if (s.size() <= bytes)
        return s;
    // s[end] is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character, so the cut moves back to that character's lead byte.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

} // namespace

std::string SystemDownloadsFolder()
{
    const std::string home = HomeFolder();
    std::string folder;
    std::string text;
    if (ReadWholeFile(UserDirsFile(home), text))
        folder = UserDirValue(text, "XDG_DOWNLOAD_DIR", home);
    if (folder.empty())
        folder = WithSlash(home) + "Downloads";
    if (!DirectoryExists(folder))
        folder = home;
    return WithSlash(folder);
}

std::string CleanSuggestedDownloadName(const std::string& Suggested)
{
    std::string name = Suggested;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    name = Sanitised(name);
    const std::size_t first = name.find_first_not_of(" .");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.size() > kMaxNameBytes) {
        const std::size_t dot = name.rfind('.');
        // The length includes the dot. A 300-byte name ending in ".pdf" keeps 251 bytes of stem
        // plus 4, giving 255; a longer tail than the limit is cut like the rest of the name.
        const std::string extension =
            dot != std::string::npos && name.size() - dot <= kMaxExtensionBytes ? name.substr(dot) : std::string();
        name = Prefix(name.substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size()) + extension;
    }
    return name.empty() ? std::string("download") : name;
}
