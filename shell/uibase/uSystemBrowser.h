#pragma once
// Opens an address in the user's default browser, or a folder in the file manager (xdg-open,
// started without a shell).
#include <string>

// Opens `url` (UTF-8) with xdg-open. Only http, https and mailto addresses are passed on: on
// this desktop xdg-open would also run programs named by file: addresses or desktop files.
// Raises ELumivaneError "Unable to open the system browser." when the address is refused,
// xdg-open cannot be started or it reports a failure.
void OpenSystemBrowser(const std::string& url);

// Opens an existing folder (UTF-8 path) in the file manager, as a file: address of the folder
// itself (a folder runs nothing). Raises ELumivaneError "Unable to open the folder." when it is
// no folder, xdg-open cannot be started or it reports a failure.
void OpenLocalFolder(const std::string& path);

// Opens an existing regular file (UTF-8 path) with the desktop's default application, as a
// file: address. Raises ELumivaneError "Unable to open the file." when it is no regular file,
// xdg-open cannot be started or it reports a failure.
void OpenLocalFile(const std::string& path);
