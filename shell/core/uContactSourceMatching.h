#pragma once
// Which signed-in mail view may suggest guests for a calendar: the calendar account's address
// matched against the addresses the mail services' pages report as signed in. No state.
#include <string>
#include <vector>

enum TContactMatch {
    cmUnavailable = 0,  // no service of that provider has the address, or no usable address
    cmSignedOut = 1,    // a matching service exists but none is usable now
    cmUnique = 2,       // exactly one usable service
    cmAmbiguous = 3,    // two or more usable services
};

// One mail service as a contact source.
struct TContactService {
    std::string Id;        // the service account's id
    std::string Provider;  // its provider id ("gmail", "outlook", "outlookcom", "zoho")
    std::string Email;     // the address its page reports as signed in; empty: none reported
    bool SignedIn = false; // the view is usable now
};
using TContactServices = std::vector<TContactService>;

// The service of Provider (exactly) whose address equals CalendarEmail (both trimmed, letter
// case aside). ServiceId is the unique usable one's id, else empty.
TContactMatch MatchService(const std::string& CalendarEmail, const std::string& Provider,
                           const TContactServices& Services, std::string& ServiceId);
TContactMatch MatchGmailService(const std::string& CalendarEmail, const TContactServices& Services, std::string& ServiceId);
// "outlook" for a work or school account, "outlookcom" for a personal one.
TContactMatch MatchMicrosoftService(const std::string& CalendarEmail, bool WorkAccount, const TContactServices& Services,
                                    std::string& ServiceId);
TContactMatch MatchZohoService(const std::string& CalendarEmail, const TContactServices& Services, std::string& ServiceId);

// True for an address that begins, in lower case, with "https://", one of Zoho Mail's regional
// mail hosts and "/": the pages a Zoho view accepts as a contact source.
bool IsTrustedZohoMailURL(const std::string& URL);
