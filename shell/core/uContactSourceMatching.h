#pragma once
// Which signed-in mail view may suggest guests for a calendar: the outcome of matching the
// calendar account's address against the mail services' signed-in addresses.

enum TContactMatch {
    cmUnavailable = 0,  // no service of that provider has the address, or no usable address
    cmSignedOut = 1,    // a matching service exists but none is usable now
    cmUnique = 2,       // exactly one usable service
    cmAmbiguous = 3,    // two or more usable services
};
