#pragma once
// Rules of hibernation that need no widgets: when waking an account starts its view, and
// whether the view must be replaced first (a closed view never starts again); which accounts the
// hibernated-services menu lists; where that menu opens beside its button; and the mute flag a
// view gets from the global and the account's own switch.
#include "uSidebarOrder.h"

#include <vector>

struct TWakeCheck {
    bool ServicesStarted = false;   // the first tick has run
    bool WindowClosing = false;
    bool Hibernated = false;
    bool ActiveAtStartup = false;
    bool HibernateClosing = false;  // the view's browser is still closing for hibernation
    bool BrowserStarted = false;
    bool CloseCompleted = false;
};

enum class TWakeStep {
    None,     // nothing may start now
    Start,    // start the view as it is (its browser never started)
    Rebuild,  // the view is closed: make a new one in its place, then start that
};

TWakeStep WakeStep(const TWakeCheck& check);

// The accounts the hibernated-services menu lists, in sidebar order: hibernated, with a sidebar
// button and a provider the catalogue knows. The vectors are indexed by account index.
std::vector<int> ParkedServices(const TServiceOrder& order, const std::vector<bool>& hibernated,
                                const std::vector<bool>& hasButton, const std::vector<bool>& knownProvider);

// Where the hibernated-services menu opens, in the button's coordinates, for a button of `width`
// by `height` on a bar at `barPosition` (0 left, 1 right, 2 top, 3 bottom). `AlignRight`: the
// menu's right edge (not its left) is at X.
struct TMenuAnchor {
    int X = 0;
    int Y = 0;
    bool AlignRight = false;
    friend bool operator==(const TMenuAnchor&, const TMenuAnchor&) = default;
};
TMenuAnchor ParkedMenuAnchor(int barPosition, int width, int height);

// The global mute overrides the account's own switch while it is on.
inline int NotificationMutedFor(bool globalMuted, bool accountMuted) { return globalMuted || accountMuted ? 1 : 0; }
