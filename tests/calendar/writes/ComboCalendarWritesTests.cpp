// The writes of events of connected calendars against a real Radicale over TLS, with the account
// password in the real test keyring (the program runs inside tests/support/with-keyring.sh). The
// cache is filled by a fetch after each write, as the calendar-written signal makes the main
// window do; refusals are checked against the scripted HTTPS server, which logs every request.
#include "ConnectorPeers.h"
#include "TestSupport.h"
#include "uCalDAV.h"
#include "uCalDAVCredentials.h"
#include "uCalDAVSync.h"
#include "uComboCalendarCloudWrites.h"
#include "uComboCalendarWrites.h"
#include "uGoogleClientCredentials.h"
#include "uLibIcal.h"
#include "uLumivaneError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using connectorpeers::TestTransport;

namespace {

const char* const Account = "{0A11CE00-0000-4000-8000-0000000000A1}";
const char* const NoSecretAccount = "{0A11CE00-0000-4000-8000-0000000000A2}";
const std::string Team = "caldav-{7E1A0000-0000-4000-8000-000000000001}";

const char* const MakeCalendarBody =
    R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>Team</d:displayname></d:prop></d:set></c:mkcalendar>)";

TDayNumber May(int Day)
{
    return EncodeDayNumber(2026, 5, Day);
}

std::string NativeFolder()
{
    return testsupport::BuildDir() + "/assets/native/";
}

std::string ErrorOf(const std::function<void()>& Write)
{
    try {
        Write();
    } catch (const std::exception& Error) {
        return Error.what();
    }
    return "(no error)";
}

TGuestAddresses Guests(const std::string& Text)
{
    TGuestAddresses Result;
    std::string Error;
    EXPECT_TRUE(ParseGuestAddresses(Text, Result, Error)) << Error;
    return Result;
}

TRecurrenceSpec WeeklyTimes(int32_t Count)
{
    TRecurrenceSpec Rule;
    Rule.Frequency = rfWeekly;
    Rule.EndKind = reAfterCount;
    Rule.Count = Count;
    return Rule;
}

// An invitation from Carol to the account, whose user name is its address on this server.
std::string Invitation(const std::string& UID, const std::string& Extra)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Lumivane//Tests//EN\r\nBEGIN:VEVENT\r\nUID:" + UID +
           "\r\nDTSTAMP:20260401T000000Z\r\nDTSTART:20260519T130000Z\r\nDTEND:20260519T140000Z\r\n"
           "SUMMARY:Design review\r\nORGANIZER;CN=Carol:mailto:carol@example.org\r\n"
           "ATTENDEE;CN=Carol;PARTSTAT=ACCEPTED:mailto:carol@example.org\r\n"
           "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice\r\n" +
           Extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Every suite's peers, once per program.
class WriteEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The computer's zone for every repeat rule and series edit of these tests.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        Radicale = std::make_unique<connectorpeers::TRadicale>();
        SaveCalendarPassword(Account, "alicepw");
    }
    void TearDown() override
    {
        DeleteCalendarPassword(Account);
        Radicale.reset();
    }
    static std::unique_ptr<connectorpeers::TRadicale> Radicale;
};
std::unique_ptr<connectorpeers::TRadicale> WriteEnvironment::Radicale;
[[maybe_unused]] ::testing::Environment* const Environment = ::testing::AddGlobalTestEnvironment(new WriteEnvironment);

// A store with the calendar Team registered on a collection of its own, and the fetch that
// fills it as the main window's sync would.
class RemoteWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string Name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Collection = WriteEnvironment::Radicale->URL("/alice/" + Name + "/");
        int32_t Status = 0;
        Client().Request("MKCALENDAR", Collection, MakeCalendarBody, "", Status);
        ASSERT_EQ(Status, 201);
        Store = std::make_unique<TComboCalendarStore>(Dir.file("combo-calendar.sqlite3"));
        Register(Team, Account, Collection);
        Options.Transport = TestTransport();
        Options.NativeFolder = NativeFolder();
    }

    void Register(const std::string& Id, const std::string& AccountId, const std::string& URL)
    {
        Store->AddRemoteCalendars(AccountId, "alice", {{Id, "Team", URL, isAdvertised, ckGeneric}});
    }

    static TCalDAVClient Client()
    {
        return TCalDAVClient(WriteEnvironment::Radicale->URL("/"), "alice", "alicepw", false, TestTransport());
    }

    // May 2026 fetched from the server into the cache; the cached rows.
    TComboEvents Sync()
    {
        const TRemoteCalendar Calendar = Store->RemoteCalendars().front();
        const TIcalLibrary Library(NativeFolder());
        const std::string Secret = "alicepw";
        const THTTPTransport Transport = TestTransport();
        const TCalendarFetch Fetch{Calendar, TLocalDateTime::FromDay(May(1)), TLocalDateTime::FromDay(May(31) + 1), Secret,
                                   Library, Transport};
        Store->ReplaceRemoteOccurrences(Team, May(1), May(31) + 1, FetchCalDAVCalendar(Fetch).Occurrences);
        return Cached();
    }
    TComboEvents Cached()
    {
        return Store->EventsForRange(TLocalDateTime::FromDay(May(1)), TLocalDateTime::FromDay(May(31) + 1), false, false);
    }
    // "yyyy-mm-dd start-end title" of each cached row, by day and start.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> Result;
        for (const TComboEvent& E : Cached())
            Result.push_back(FormatDayText(E.EventDate) + " " + std::to_string(E.StartMinute) + "-" +
                             std::to_string(E.EndMinute) + " " + E.Title);
        return Result;
    }
    // The cached row of Title on Day; fails the test when there is none.
    TComboEvent Row(const std::string& Title, TDayNumber Day)
    {
        for (const TComboEvent& E : Cached())
            if (E.Title == Title && E.EventDate == Day)
                return E;
        ADD_FAILURE() << "no cached row " << Title << " on " << FormatDayText(Day);
        return {};
    }
    // The resources of the collection as the server has them.
    TCalDAVResources ServerCopy()
    {
        return Client().FetchEvents(Collection, TLocalDateTime::FromDay(May(1) - 40),
                                    TLocalDateTime::FromDay(May(1) + 90));
    }
    // Stores a resource in the collection as another program would.
    void PutElsewhere(const std::string& Name, const std::string& Text)
    {
        Client().PutEvent(Collection + Name, Text, std::string(), true);
    }
    // Changes a resource on the server as another program would: the first match of Pattern in
    // its text replaced by Replacement.
    void ChangeElsewhere(const std::string& ResourceURL, const std::string& Pattern, const std::string& Replacement)
    {
        TCalDAVClient Other = Client();
        std::string ETag;
        const std::string Text = Other.GetEvent(ResourceURL, ETag);
        const std::string Changed =
            std::regex_replace(Text, std::regex(Pattern), Replacement, std::regex_constants::format_first_only);
        ASSERT_NE(Changed, Text) << Text;
        Other.PutEvent(ResourceURL, Changed, ETag, false);
    }

    void Save(const std::string& CalendarId, const TComboEvent& Existing, bool IsNew, const std::string& Title,
              TDayNumber Day, int32_t Start, int32_t End, const TRecurrenceSpec& Rule = {}, bool EditSeries = false,
              const TGuestAddresses& Invited = {}, const std::string& Description = std::string())
    {
        SaveRemoteEvent(*Store, CalendarId, Existing, IsNew, Title, Day, Start, End, Invited, Rule, EditSeries, false,
                        Description, Options);
    }
    void SaveNew(const std::string& Title, TDayNumber Day, int32_t Start, int32_t End, const TRecurrenceSpec& Rule = {},
                 const std::string& Description = std::string())
    {
        Save(Team, TComboEvent(), true, Title, Day, Start, End, Rule, false, {}, Description);
    }

    testsupport::TempDir Dir;
    std::string Collection;
    std::unique_ptr<TComboCalendarStore> Store;
    TRemoteWriteOptions Options;
};

TEST_F(RemoteWrites, ASingleEventIsCreatedChangedMovedAndDeleted)
{
    SaveNew("Budget review", May(19), 9 * 60, 10 * 60, {}, "Bring the numbers.");
    // The write leaves the cache alone: only the fetch shows the event.
    EXPECT_TRUE(Cached().empty());
    TCalDAVResources Server = ServerCopy();
    ASSERT_EQ(Server.size(), 1u);
    // The collection, a fresh lower-case GUID and ".ics"; the GUID names the event too.
    ASSERT_EQ(Server[0].Href.rfind(Collection, 0), 0u) << Server[0].Href;
    const std::string Name = Server[0].Href.substr(Collection.size());
    ASSERT_TRUE(std::regex_match(
        Name, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.ics")))
        << Name;
    EXPECT_NE(Server[0].CalendarData.find("UID:" + Name.substr(0, 36) + "@lumivane"), std::string::npos);

    Sync();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-19 540-600 Budget review"}));
    TComboEvent Event = Row("Budget review", May(19));
    EXPECT_EQ(Event.Description, "Bring the numbers.");
    EXPECT_EQ(Event.ResourceURL, Server[0].Href);

    Save(Team, Event, false, "Budget review, longer", May(20), 10 * 60, 11 * 60 + 30);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-19 540-600 Budget review"}));
    Sync();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-20 600-690 Budget review, longer"}));

    // A move keeps the length.
    MoveRemoteEvent(*Store, Row("Budget review, longer", May(20)), May(21), 8 * 60, Options);
    Sync();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-21 480-570 Budget review, longer"}));

    DeleteRemoteEvent(*Store, Row("Budget review, longer", May(21)), false, Options);
    EXPECT_TRUE(ServerCopy().empty());
    Sync();
    EXPECT_TRUE(Rows().empty());
}

// Each new event draws its own name, also for the same values, and a collection address
// without its trailing slash gets one.
TEST_F(RemoteWrites, NewEventsGetTheirOwnResources)
{
    std::string AccountId;
    bool Last = false;
    ASSERT_TRUE(Store->RemoveRemoteCalendar(Team, AccountId, Last));
    Register(Team, Account, Collection.substr(0, Collection.size() - 1));
    SaveNew("Standup", May(18), 9 * 60, 9 * 60 + 15);
    SaveNew("Standup", May(18), 9 * 60, 9 * 60 + 15);
    const TCalDAVResources Server = ServerCopy();
    ASSERT_EQ(Server.size(), 2u);
    EXPECT_NE(Server[0].Href, Server[1].Href);
    for (const TCalDAVResource& R : Server)
        EXPECT_EQ(R.Href.rfind(Collection, 0), 0u) << R.Href;
}

TEST_F(RemoteWrites, OneOccurrenceAndTheWholeSeriesAreChanged)
{
    // Mondays from the 4th, half past nine for half an hour, four times.
    SaveNew("Team sync", May(4), 9 * 60 + 30, 10 * 60, WeeklyTimes(4));
    Sync();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-04 570-600 Team sync", "2026-05-11 570-600 Team sync",
                                                "2026-05-18 570-600 Team sync", "2026-05-25 570-600 Team sync"}));
    const TComboEvent Second = Row("Team sync", May(11));
    EXPECT_TRUE(Second.Recurring);
    EXPECT_FALSE(Second.SeriesId.empty());

    // The whole series, from one of its occurrences.
    Save(Team, Second, false, "Weekly sync", May(11), 14 * 60, 14 * 60 + 45, {}, true);
    Sync();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-04 840-885 Weekly sync", "2026-05-11 840-885 Weekly sync",
                                                "2026-05-18 840-885 Weekly sync", "2026-05-25 840-885 Weekly sync"}));

    // One occurrence moves to Tuesday with a new title; the others stay.
    Save(Team, Row("Weekly sync", May(11)), false, "Weekly sync (moved)", May(12), 11 * 60, 11 * 60 + 30);
    Sync();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-04 840-885 Weekly sync", "2026-05-12 660-690 Weekly sync (moved)",
                                                "2026-05-18 840-885 Weekly sync", "2026-05-25 840-885 Weekly sync"}));

    // A 45-minute occurrence dragged to another day at 8:00 lasts until 8:45.
    MoveRemoteEvent(*Store, Row("Weekly sync", May(4)), May(5), 8 * 60, Options);
    Sync();
    EXPECT_EQ(Rows().front(), "2026-05-05 480-525 Weekly sync");

    // Deleting one occurrence cancels it and keeps the series.
    DeleteRemoteEvent(*Store, Row("Weekly sync", May(25)), false, Options);
    Sync();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-05 480-525 Weekly sync", "2026-05-12 660-690 Weekly sync (moved)",
                                                "2026-05-18 840-885 Weekly sync"}));
    EXPECT_EQ(ServerCopy().size(), 1u);

    // Deleting the series removes the resource with all its exceptions.
    DeleteRemoteEvent(*Store, Row("Weekly sync", May(18)), true, Options);
    EXPECT_TRUE(ServerCopy().empty());
    Sync();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RemoteWrites, InvitationsAreAnswered)
{
    PutElsewhere("single.ics", Invitation("single@lumivane.test", ""));
    PutElsewhere("series.ics", Invitation("series@lumivane.test", "RRULE:FREQ=DAILY;COUNT=3\r\n"));
    Sync();
    const TComboEvent Single = [&] {
        for (const TComboEvent& E : Cached())
            if (!E.Recurring)
                return E;
        return TComboEvent();
    }();
    ASSERT_EQ(Single.ResponseStatus, "NEEDS-ACTION");

    RespondToRemoteEvent(*Store, Single, "ACCEPTED", Options);
    // A recurring invitation is answered for one occurrence.
    TComboEvent Occurrence;
    for (const TComboEvent& E : Cached())
        if (E.Recurring && E.EventDate == May(20))
            Occurrence = E;
    ASSERT_FALSE(Occurrence.ResourceURL.empty());
    RespondToRemoteEvent(*Store, Occurrence, "TENTATIVE", Options);

    Sync();
    std::vector<std::string> Answers;
    for (const TComboEvent& E : Cached())
        Answers.push_back(FormatDayText(E.EventDate) + (E.Recurring ? " series " : " single ") + E.ResponseStatus);
    std::sort(Answers.begin(), Answers.end());
    EXPECT_EQ(Answers, (std::vector<std::string>{"2026-05-19 series NEEDS-ACTION", "2026-05-19 single ACCEPTED",
                                                 "2026-05-20 series TENTATIVE", "2026-05-21 series NEEDS-ACTION"}));
}

// Another program changes the event between the read of its version and the write: the write
// is refused by the server's version check, and the other program's copy and the cache stay.
TEST_F(RemoteWrites, AChangeElsewhereDuringTheWriteIsKept)
{
    PutElsewhere("invite.ics", Invitation("invite@lumivane.test", ""));
    Sync();
    const TComboEvent Event = Cached().front();
    const std::vector<std::string> CachedBefore = Rows();
    struct {
        const char* Name;
        std::function<void()> Write;
    } const Cases[] = {
        {"save", [&] { Save(Team, Event, false, "Ours", May(19), 15 * 60, 16 * 60); }},
        {"move", [&] { MoveRemoteEvent(*Store, Event, May(22), 8 * 60, Options); }},
        {"respond", [&] { RespondToRemoteEvent(*Store, Event, "DECLINED", Options); }},
        {"delete", [&] { DeleteRemoteEvent(*Store, Event, false, Options); }},
    };
    int Round = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Theirs = "Theirs " + std::to_string(++Round);
        Options.AfterRead = [&] { ChangeElsewhere(Event.ResourceURL, "SUMMARY:[^\r\n]*", "SUMMARY:" + Theirs); };
        EXPECT_EQ(ErrorOf(C.Write), "The event changed on the server. Refresh it and try again.");
        const TCalDAVResources Server = ServerCopy();
        ASSERT_EQ(Server.size(), 1u);
        EXPECT_NE(Server[0].CalendarData.find("SUMMARY:" + Theirs), std::string::npos);
        EXPECT_NE(Server[0].CalendarData.find("DTSTART:20260519T130000Z"), std::string::npos);
        EXPECT_NE(Server[0].CalendarData.find("PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice"), std::string::npos);
        EXPECT_EQ(Rows(), CachedBefore);
    }
}

// The cache still shows the old time after the event was moved elsewhere: the drag is refused
// by the check of the displayed time and nothing is written.
TEST_F(RemoteWrites, AStaleCachedTimeIsNotWrittenOver)
{
    SaveNew("Dentist", May(27), 8 * 60 + 30, 9 * 60 + 15);
    Sync();
    const TComboEvent Stale = Row("Dentist", May(27));
    ChangeElsewhere(Stale.ResourceURL, "DTSTART:20260527T063000Z", "DTSTART:20260527T073000Z");
    const std::string Before = ServerCopy().front().CalendarData;
    EXPECT_EQ(ErrorOf([&] { MoveRemoteEvent(*Store, Stale, May(28), 10 * 60, Options); }),
              "The event time changed on the server. Refresh it and try again.");
    EXPECT_EQ(ServerCopy().front().CalendarData, Before);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2026-05-27 510-555 Dentist"}));
}

// Writes that cannot be made are refused before any request: the calendar is registered on the
// scripted server, which answers nothing and logs everything it receives.
TEST(RemoteWriteRefusals, NothingIsSentForAWriteThatCannotBeMade)
{
    connectorpeers::TFakeHTTPS Server(nlohmann::json::array());
    testsupport::TempDir Dir;
    TComboCalendarStore Store(Dir.file("combo-calendar.sqlite3"));
    const std::string Google = "google-{7E1A0000-0000-4000-8000-000000000002}";
    const std::string Work = "mswork-{7E1A0000-0000-4000-8000-000000000003}";
    const std::string Personal = "mspersonal-{7E1A0000-0000-4000-8000-000000000004}";
    const std::string Locked = "caldav-{7E1A0000-0000-4000-8000-000000000005}";
    Store.AddRemoteCalendars(Account, "alice",
                             {{Team, "Team", Server.URL("/alice/team/"), isAdvertised, ckGeneric},
                              {Google, "Google", "primary", isAdvertised, ckLegacy},
                              {Work, "Work", "AAMkWork", isAdvertised, ckLegacy},
                              {Personal, "Personal", "AAMkHome", isAdvertised, ckLegacy}});
    Store.AddRemoteCalendars(NoSecretAccount, "alice",
                             {{Locked, "Locked", Server.URL("/alice/locked/"), isAdvertised, ckGeneric}});
    TRemoteWriteOptions Options;
    Options.Transport = TestTransport();
    Options.NativeFolder = NativeFolder();
    Options.Microsoft.Endpoints.LoginBase = Server.URL("/");
    Options.Microsoft.Endpoints.GraphBase = Server.URL("/v1.0/");
    Options.Microsoft.Endpoints.Transport = TestTransport();

    TComboEvent Single;
    Single.Id = "remote-{00000000-0000-4000-8000-000000000001}";
    Single.CalendarId = Team;
    Single.Title = "Review";
    Single.EventDate = May(19);
    Single.StartMinute = 9 * 60;
    Single.EndMinute = 10 * 60;
    Single.IsRemote = true;
    Single.ResourceURL = Server.URL("/alice/team/review.ics");
    FillDayMinuteOccurrenceTimes(Single);
    TComboEvent Occurrence = Single;
    Occurrence.Recurring = true;
    Occurrence.SeriesId = "series@lumivane.test";
    Occurrence.RecurrenceId = "1779174000";
    // The first day of a night shift from 22:00 to 06:00.
    TComboEvent Night = Occurrence;
    Night.StartMinute = 22 * 60;
    Night.EndMinute = 1440;
    Night.OccurrenceStart = TLocalDateTime::FromDayMinute(May(19), 22 * 60);
    Night.OccurrenceEnd = TLocalDateTime::FromDayMinute(May(20), 6 * 60);
    const auto On = [](TComboEvent E, const std::string& CalendarId) {
        E.CalendarId = CalendarId;
        return E;
    };
    const auto Unfetched = [](TComboEvent E) {
        E.ResourceURL.clear();
        return E;
    };
    const auto Save = [&](const std::string& CalendarId, const TComboEvent& Existing, bool IsNew, TDayNumber Day,
                          const TGuestAddresses& Invited, const TRecurrenceSpec& Rule, bool EditSeries) {
        return [&, CalendarId, Existing, IsNew, Day, Invited, Rule, EditSeries] {
            SaveRemoteEvent(Store, CalendarId, Existing, IsNew, "Review", Day, 9 * 60, 10 * 60, Invited, Rule, EditSeries,
                            false, "", Options);
        };
    };
    const auto Delete = [&](const TComboEvent& E, bool Series) {
        return [&, E, Series] { DeleteRemoteEvent(Store, E, Series, Options); };
    };
    const auto Move = [&](const TComboEvent& E) { return [&, E] { MoveRemoteEvent(Store, E, May(21), 8 * 60, Options); }; };
    const auto Respond = [&](const TComboEvent& E) {
        return [&, E] { RespondToRemoteEvent(Store, E, "ACCEPTED", Options); };
    };
    const std::string Removed = "caldav-{7E1A0000-0000-4000-8000-0000000000FF}";
    const TGuestAddresses Bob = Guests("bob@example.org");

    struct {
        const char* Name;
        std::function<void()> Write;
        std::string Message;
    } const Cases[] = {
        {"calendar removed: save", Save(Removed, On(Single, Removed), false, May(19), {}, {}, false),
         ConnectedCalendarNotFoundMessage},
        {"calendar removed: delete", Delete(On(Single, Removed), false), ConnectedCalendarNotFoundMessage},
        {"calendar removed: move", Move(On(Single, Removed)), ConnectedCalendarNotFoundMessage},
        {"calendar removed: respond", Respond(On(Single, Removed)), ConnectedCalendarNotFoundMessage},
        {"unfetched: delete", Delete(Unfetched(Single), false), RefreshBeforeDeleteMessage},
        {"unfetched: move", Move(Unfetched(Single)), RefreshBeforeMoveMessage},
        {"unfetched: respond", Respond(Unfetched(Single)), RefreshBeforeRespondMessage},
        {"unfetched Google: delete", Delete(Unfetched(On(Single, Google)), false), RefreshBeforeDeleteMessage},
        {"unfetched Microsoft: move", Move(Unfetched(On(Single, Work))), RefreshBeforeMoveMessage},
        {"unfetched Microsoft: respond", Respond(Unfetched(On(Single, Personal))), RefreshBeforeRespondMessage},
        {"unfetched: save", Save(Team, Unfetched(Single), false, May(19), {}, {}, false), RefreshBeforeEditMessage},
        {"other calendar chosen", Save(Team, On(Single, Locked), false, May(19), {}, {}, false),
         RefreshBeforeEditMessage},
        {"series of a new event", Save(Team, Occurrence, true, May(19), {}, {}, true), SeriesNotIdentifiedMessage},
        {"series of a single event", Save(Team, Single, false, May(19), {}, {}, true), SeriesNotIdentifiedMessage},
        {"series without its id", Save(Team, [&] { TComboEvent E = Occurrence; E.SeriesId.clear(); return E; }(), false,
                                       May(19), {}, {}, true),
         SeriesNotIdentifiedMessage},
        {"series to another day", Save(Team, Occurrence, false, May(20), {}, {}, true), SeriesDateChangeMessage},
        {"series with guests", Save(Team, Occurrence, false, May(19), Bob, {}, true), SeriesGuestsMessage},
        {"new rule for an event", Save(Team, Single, false, May(19), {}, WeeklyTimes(3), false), RepeatChangeMessage},
        {"guests for one occurrence", Save(Team, Occurrence, false, May(19), Bob, {}, false), OccurrenceGuestsMessage},
        {"multi-day occurrence: save", Save(Team, Night, false, May(19), {}, {}, false), MultiDayOccurrenceMessage},
        {"multi-day occurrence: move", Move(Night), MultiDayOccurrenceMessage},
        {"multi-day occurrence: respond", Respond(Night), MultiDayOccurrenceMessage},
        {"no password", Move(On(Single, Locked)), "The calendar password was not found in the Secret Service keyring."},
        // The cloud providers answer for themselves: a multi-day occurrence is passed on to them.
        // Google needs the desktop client secret first, which this keyring does not hold.
        {"Google: respond", Respond(On(Night, Google)), GoogleClientCredentialsMissingMessage},
        {"Google: save", Save(Google, TComboEvent(), true, May(19), {}, {}, false), GoogleClientCredentialsMissingMessage},
        // Microsoft refuses what it cannot write before it asks for a token.
        {"Microsoft: respond",
         [&] { RespondToRemoteEvent(Store, On(Night, Work), "NEEDS-ACTION", Options); }, "Invalid invitation response."},
        {"Microsoft: meeting for an existing event",
         [&] {
             SaveRemoteEvent(Store, Personal, On(Single, Personal), false, "Review", May(19), 9 * 60, 10 * 60, {}, {},
                             false, true, "", Options);
         },
         "A meeting can only be added to a new event."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf(C.Write), C.Message);
    }
    EXPECT_TRUE(Server.Requests().empty()) << Server.Requests().front().dump();
}

} // namespace
