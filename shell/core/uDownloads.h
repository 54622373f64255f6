#pragma once
// Where downloads go: the user's Downloads folder, and a safe file name from the name a page
// suggests. No Qt.
#include <string>

// The user's Downloads folder with a trailing "/": the XDG user directory for downloads
// (XDG_DOWNLOAD_DIR in $XDG_CONFIG_HOME/user-dirs.dirs, as `xdg-user-dir DOWNLOAD` reads it),
// else the home folder's "Downloads"; the home folder itself when that is not an existing folder.
std::string SystemDownloadsFolder();

// A page's suggested file name made safe to use as a name inside a folder: backslashes count
// as separators and only the last part is kept; invalid UTF-8 and control characters become
// "_"; leading dots and surrounding blanks go; at most 255 bytes (the extension kept); a name
// that is empty afterwards becomes "download". The result never names a folder or a parent.
std::string CleanSuggestedDownloadName(const std::string& Suggested);
