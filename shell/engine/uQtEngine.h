#pragma once
// The engine layer on Qt WebEngine: a QWebEngineProfile per profile folder (persistent storage,
// cache, cookies without expiry kept, autoplay without a gesture, unknown URL schemes never
// handed to the desktop) and a QWebEngineView with its own page per browser.
//
// Pages are always deleted before their profile: every browser holds its profile, and deletes
// its view and page before letting go of it.
#include "uEngine.h"

#include <memory>

namespace lumivane::engine {

// A new Qt WebEngine implementation with its own profile registry. Most callers want the
// process-wide DefaultEngine() instead. Needs a QApplication (created with
// Qt::AA_ShareOpenGLContexts set).
std::unique_ptr<IEngine> MakeQtEngine();

// Call once at the start of main, before any thread exists: writes out the XDG data home when it
// is left to its default, so that making a profile can swap its value in place.
void PrepareEngineEnvironment();

} // namespace lumivane::engine
