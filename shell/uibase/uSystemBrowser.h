#pragma once
// Opens an address in the user's default browser (xdg-open).
#include <string>

// Opens `url` (UTF-8) with xdg-open. Only http, https and mailto addresses are passed on: on
// this desktop xdg-open would also run programs named by file: addresses or desktop files.
// Raises ELumivaneError "Unable to open the system browser." when the address is refused,
// xdg-open cannot be started or it reports a failure.
void OpenSystemBrowser(const std::string& url);
