/*
 * Converts reminders between iCalendar alarms, the Reminders JSON text, readable lines and due
 * times. Alarm blocks are unfolded, collected into a TAlarm and expanded into records, which are
 * then written as JSON; the display and scanning side reads that JSON back into the same records.
 * Malformed input is dropped entry by entry instead of raising. The functions share no changing
 * state, so they can be called in any order.
 */
#include "uCalendarReminders.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include <nlohmann/json.hpp>

#include "uCalendarText.h"
#include "uLumivaneError.h"
#include "uPortableTime.h"

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Keeps the running total small: the largest component in weeks is 10,000,000 * 604,800, about
// 6.05e12, which fits easily in 64 bits before the total is checked.
constexpr int64_t MaxDurationComponent = 10000000;
// Counts the repeats after the first alarm, so one VALARM gives at most 21 entries.
constexpr int32_t MaxAlarmRepeat = 20;

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// A signed decimal integer with an optional "+" or "-"; false when not a number.
bool ReadInteger(std::string_view Text, int32_t& Value)
{
    // The sign is taken off first because the digit parser gets the bare number; a lone "-" leaves
    // it an empty text.
    bool Negative = false;
    if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
        Negative = Text[0] == '-';
        Text.remove_prefix(1);
    }
    if (!ParseDecimalDigits(Text, Value))
        return false;
    if (Negative)
        Value = -Value;
    return true;
}

std::string AbsoluteText(TLocalDateTime UTC) { return FormatLocalDateTimeText(UTC) + "Z"; }

// The date-time of an encodable set of fields, or false.
bool TryEncode(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute,
               int32_t Second, TLocalDateTime& Value)
{
    // The date is checked before the clock fields, and Value is written only when both are valid.
    // Second 60, a leap second, is refused.
    TDayNumber D = 0;
    if (!TryEncodeDayNumber(Year, Month, Day, D))
        return false;
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59)
        return false;
    Value = TLocalDateTime::FromDay(D, Hour * 3600 + Minute * 60 + Second);
    return true;
}

// An ISO 8601 time read as UTC: "yyyy-mm-dd", optionally "Thh:nn[:ss[.fraction]]", optionally
// "Z" or a numeric offset ("+hh:mm", "+hhmm", "+hh"); a time without a zone counts as UTC. The
// basic form "yyyymmddThhnnssZ" is accepted as well. Fractions of a second are dropped.
bool ParseIsoUTC(std::string_view Text, TLocalDateTime& Value)
{
    // The basic form is tried first; a text that does not fit it goes on to the dashed form below.
    if (ParseAbsoluteUTC(std::string(Text), Value))
        return true;
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    // The length test must come first, since it guarantees that positions 4 and 7 and the three
    // digit groups exist.
    if (Text.size() < 10 || Text[4] != '-' || Text[7] != '-' || !ParseDecimalDigits(Text.substr(0, 4), Year) ||
        !ParseDecimalDigits(Text.substr(5, 2), Month) || !ParseDecimalDigits(Text.substr(8, 2), Day))
        return false;
    std::string_view Rest = Text.substr(10);
    if (!Rest.empty() && (Rest[0] == 'T' || Rest[0] == 't')) {
        // "T09:30" is the shortest time part: six characters with the colon at index 3. Seconds
        // and a fraction are peeled off Rest afterwards, so that what remains is the zone.
        if (Rest.size() < 6 || Rest[3] != ':' || !ParseDecimalDigits(Rest.substr(1, 2), Hour) ||
            !ParseDecimalDigits(Rest.substr(4, 2), Minute))
            return false;
        Rest.remove_prefix(6);
        if (!Rest.empty() && Rest[0] == ':') {
            if (Rest.size() < 3 || !ParseDecimalDigits(Rest.substr(1, 2), Second))
                return false;
            Rest.remove_prefix(3);
            if (!Rest.empty() && (Rest[0] == '.' || Rest[0] == ',')) {
                // Counting starts behind the point or comma, so a value of 1 after the loop means
                // that no digit followed it, and the text is refused.
                size_t Digits = 1;
                while (Digits < Rest.size() && IsDigit(Rest[Digits]))
                    ++Digits;
                if (Digits == 1)
                    return false;
                Rest.remove_prefix(Digits);
            }
        }
    }
    int64_t OffsetSeconds = 0;
    if (Rest == "Z" || Rest == "z") {
        Rest = {};
    } else if (!Rest.empty() && (Rest[0] == '+' || Rest[0] == '-')) {
        const int64_t Sign = Rest[0] == '-' ? -1 : 1;
        int32_t OffsetHour = 0, OffsetMinute = 0;
        std::string_view Zone = Rest.substr(1);
        bool Ok = false;
        if (Zone.size() == 2)
            Ok = ParseDecimalDigits(Zone, OffsetHour);
        else if (Zone.size() == 4)
            Ok = ParseDecimalDigits(Zone.substr(0, 2), OffsetHour) && ParseDecimalDigits(Zone.substr(2, 2), OffsetMinute);
        else if (Zone.size() == 5 && Zone[2] == ':')
            Ok = ParseDecimalDigits(Zone.substr(0, 2), OffsetHour) && ParseDecimalDigits(Zone.substr(3, 2), OffsetMinute);
        // Ok stays false for a zone of another length, such as "+2" or "+02:0".
        if (!Ok || OffsetHour > 23 || OffsetMinute > 59)
            return false;
        OffsetSeconds = Sign * (OffsetHour * 3600 + OffsetMinute * 60);
        Rest = {};
    }
    // Leftover characters make the whole text unreadable; a recognised zone has emptied Rest by
    // now.
    if (!Rest.empty())
        return false;
    TLocalDateTime Local;
    if (!TryEncode(Year, Month, Day, Hour, Minute, Second, Local))
        return false;
    // The offset is subtracted to get UTC: 09:30 with "+02:00" is 07:30 UTC, and with "-05:00" it
    // is 14:30 UTC. This can move a time at the edge of the calendar out of range, so the range
    // test uses the result.
    const TLocalDateTime UTC{Local.Seconds - OffsetSeconds};
    if (!InCalendarRange(UTC))
        return false;
    Value = UTC;
    return true;
}

// A member of another type, such as a number or null, counts as missing and gives the default.
// Object must be a JSON object.
std::string StringMember(const Json& Object, const char* Name, const char* Default)
{
    const auto It = Object.find(Name);
    return It != Object.end() && It->is_string() ? It->get<std::string>() : std::string(Default);
}

// "offset" as a signed 64-bit integer; anything else (fractions, texts, values beyond the
// 64-bit range) counts as missing.
int64_t OffsetMember(const Json& Object)
{
    const auto It = Object.find("offset");
    if (It == Object.end())
        return 0;
    // Unsigned values are handled first because the library's is_number_integer is true for them
    // too. Without the limit, a value above INT64_MAX would turn negative in the conversion.
    if (It->is_number_unsigned())
        return It->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? 0 : It->get<int64_t>();
    if (It->is_number_integer())
        return It->get<int64_t>();
    return 0;
}

// A template so that unsigned magnitudes and signed counts both work without a conversion that
// could change the value. A count of 0 takes the plural.
template <typename Number>
std::string CountText(Number Count, const std::string& Name)
{
    return std::to_string(Count) + " " + Name + (Count == 1 ? "" : "s");
}

// Gives a text such as "Mar 4, 2025 9:30 am". When the conversion to local time fails, the UTC
// fields are shown instead, without a zone mark.
std::string AbsoluteLocalText(TLocalDateTime UTC)
{
    const int64_t Unix = UnixSecondsOfUTC(UTC);
    TCTm Local{};
    if (LumivaneLocalTime(&Unix, &Local) == nullptr) {
        const TCivilDate Date = DecodeDayNumber(UTC.Day());
        Local.Year = Date.Year - 1900;
        Local.Mon = Date.Month - 1;
        Local.MDay = Date.Day;
        Local.Hour = UTC.SecondOfDay() / 3600;
        Local.Min = UTC.MinuteOfDay() % 60;
    }
    // The month name depends on tm_mon alone, so the other fields can stay zero.
    std::tm ForName{};
    ForName.tm_mon = Local.Mon;
    char Month[64] = "";
    if (std::strftime(Month, sizeof Month, "%b", &ForName) == 0)
        Month[0] = '\0';
    const int32_t Hour12 = Local.Hour % 12 == 0 ? 12 : Local.Hour % 12;
    char Buffer[160];
    std::snprintf(Buffer, sizeof Buffer, "%s %d, %04d %d:%02d %s", Month, Local.MDay,
                  Local.Year + 1900, Hour12, Local.Min, Local.Hour < 12 ? "am" : "pm");
    return Buffer;
}

// Words an offset reminder, such as "15 minutes before" or "1 hour after the end". A zero offset
// has its own wording because it is neither before nor after.
std::string RelativeText(const TCalendarReminder& R)
{
    const bool End = SameTextAscii(R.Related, "end");
    if (R.OffsetSeconds == 0)
        return End ? "At the end" : "At event time";
    // The magnitude as unsigned, so that the most negative offset has one too.
    const uint64_t Magnitude = R.OffsetSeconds < 0 ? 0 - static_cast<uint64_t>(R.OffsetSeconds)
                                                   : static_cast<uint64_t>(R.OffsetSeconds);
    std::string Text;
    // Picks the largest unit that divides the offset evenly, so nothing is rounded: 7200 gives "2
    // hours", 5400 gives "90 minutes" and 604800 gives "7 days". Zero would match the first test,
    // which is why it is handled above.
    if (Magnitude % 86400 == 0)
        Text = CountText(Magnitude / 86400, "day");
    else if (Magnitude % 3600 == 0)
        Text = CountText(Magnitude / 3600, "hour");
    else if (Magnitude % 60 == 0)
        Text = CountText(Magnitude / 60, "minute");
    else
        Text = CountText(Magnitude, "second");
    Text += R.OffsetSeconds < 0 ? " before" : " after";
    if (End)
        Text += " the end";
    return Text;
}

std::string MethodLabel(const std::string& Method)
{
    if (SameTextAscii(Method, "popup") || SameTextAscii(Method, "display"))
        return "Notification";
    if (SameTextAscii(Method, "email"))
        return "Email";
    if (SameTextAscii(Method, "audio"))
        return "Audio";
    // A method without a label is shown under its own name.
    return Method;
}

// The state of one VALARM block while its lines are read.
struct TAlarm {
    std::string Trigger;
    std::string Related = "start";
    std::string Action;
    std::string Duration;
    int32_t Repeat = 0;
};

// Turns one finished alarm block into records: the first alarm and its repeats. The trigger is
// read as a duration first, then as an absolute UTC time; if it is neither, including when it is
// empty, the block gives nothing. The texts arrive in upper case from ParseICalReminders.
void AppendAlarm(const TAlarm& Alarm, TCalendarReminders& Result)
{
    TCalendarReminder First;
    if (ParseDuration(Alarm.Trigger, First.OffsetSeconds)) {
        First.HasAbsolute = false;
    } else if (ParseAbsoluteUTC(Alarm.Trigger, First.AbsoluteUTC)) {
        First.HasAbsolute = true;
    } else {
        return;
    }
    int64_t Interval = 0;
    int32_t Repeat = Alarm.Repeat;
    // Repeats need a positive distance between them. A missing or unreadable DURATION leaves the
    // single first alarm, as does a zero or negative one.
    if (!ParseDuration(Alarm.Duration, Interval) || Interval <= 0)
        Repeat = 0;
    if (Repeat > MaxAlarmRepeat)
        Repeat = MaxAlarmRepeat;

    // An alarm without an action is treated like DISPLAY. Unknown actions are kept in lower case,
    // so they still appear in the details although the scan does not notify for them.
    if (Alarm.Action == "DISPLAY" || Alarm.Action.empty())
        First.Method = "popup";
    else if (Alarm.Action == "EMAIL")
        First.Method = "email";
    else if (Alarm.Action == "AUDIO")
        First.Method = "audio";
    else
        First.Method = LowerAscii(Alarm.Action);
    First.Related = Alarm.Related;

    // J = 0 is the alarm itself. A trigger of -PT15M with REPEAT 2 and DURATION PT5M gives the
    // offsets -900, -600 and -300. Repeat is at most 20 and Interval at most 315,360,000, so the
    // product fits in 64 bits.
    for (int32_t J = 0; J <= Repeat; ++J) {
        TCalendarReminder R = First;
        if (R.HasAbsolute) {
            R.AbsoluteUTC.Seconds += J * Interval;
            if (!InCalendarRange(R.AbsoluteUTC))
                break; // past the last writable year: later repeats are later still
        } else {
            R.OffsetSeconds += J * Interval;
        }
        Result.push_back(std::move(R));
    }
}

} // namespace

// Reads the sign, the "P" and then number and unit pairs, adding them up: "P1W2D" gives 604800 +
// 172800 = 777600 and "-PT15M" gives -900. At least one pair is needed, so "P" and "PT" are
// refused. On failure Seconds is 0.
bool ParseDuration(const std::string& Text, int64_t& Seconds)
{
    Seconds = 0;
    size_t Pos = 0;
    int64_t Sign = 1;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
        Sign = Text[Pos] == '-' ? -1 : 1;
        ++Pos;
    }
    if (Pos >= Text.size() || (Text[Pos] != 'P' && Text[Pos] != 'p'))
        return false;
    ++Pos;
    bool InTime = false;
    bool AnyComponent = false;
    int64_t Total = 0;
    while (Pos < Text.size()) {
        const char C = Text[Pos];
        // The "T" switches to the time units and may occur once.
        if (C == 'T' || C == 't') {
            if (InTime)
                return false;
            InTime = true;
            ++Pos;
            continue;
        }
        if (!IsDigit(C))
            return false;
        int64_t Value = 0;
        while (Pos < Text.size() && IsDigit(Text[Pos])) {
            Value = Value * 10 + (Text[Pos] - '0');
            // Checked after each digit, so that a long run of digits stops here before Value can
            // overflow.
            if (Value > MaxDurationComponent)
                return false;
            ++Pos;
        }
        if (Pos >= Text.size())
            return false;
        // Zero marks a unit that is unknown or on the wrong side of the "T": "P1H" and "PT1D" are
        // both refused. It also keeps "M" to minutes, as it is not accepted before the "T".
        int64_t Factor = 0;
        switch (Text[Pos]) {
        case 'W':
        case 'w':
            Factor = InTime ? 0 : 604800;
            break;
        case 'D':
        case 'd':
            Factor = InTime ? 0 : 86400;
            break;
        case 'H':
        case 'h':
            Factor = InTime ? 3600 : 0;
            break;
        case 'M':
        case 'm':
            Factor = InTime ? 60 : 0;
            break;
        case 'S':
        case 's':
            Factor = InTime ? 1 : 0;
            break;
        default:
            break;
        }
        if (Factor == 0)
            return false;
        ++Pos;
        Total += Value * Factor;
        // Components add without signs of their own, so the total can only grow and checking it
        // after each one is enough.
        if (Total > MaxReminderDurationSeconds)
            return false;
        AnyComponent = true;
    }
    if (!AnyComponent)
        return false;
    Seconds = Sign * Total;
    return true;
}

// The layout is fixed: eight date digits, "T", six time digits, "Z". Value is written only on
// success.
bool ParseAbsoluteUTC(const std::string& Text, TLocalDateTime& Value)
{
    if (Text.size() != 16 || Text[8] != 'T' || Text[15] != 'Z')
        return false;
    const std::string_view S(Text);
    // The starting values are ones the final test refuses: 0 for the date fields, but -1 for the
    // time fields, where 0 is valid. A field that cannot be read is set back to its value,
    // whatever the parser left in it.
    int32_t Year = 0, Month = 0, Day = 0, Hour = -1, Minute = -1, Second = -1;
    if (!ParseDecimalDigits(S.substr(0, 4), Year))
        Year = 0;
    if (!ParseDecimalDigits(S.substr(4, 2), Month))
        Month = 0;
    if (!ParseDecimalDigits(S.substr(6, 2), Day))
        Day = 0;
    if (!ParseDecimalDigits(S.substr(9, 2), Hour))
        Hour = -1;
    if (!ParseDecimalDigits(S.substr(11, 2), Minute))
        Minute = -1;
    if (!ParseDecimalDigits(S.substr(13, 2), Second))
        Second = -1;
    if (Year <= 0 || Month <= 0 || Day <= 0 || Hour < 0 || Minute < 0 || Second < 0)
        return false;
    return TryEncode(Year, Month, Day, Hour, Minute, Second, Value);
}

// Works in two passes. The first splits the text and joins folded lines, so that the second can
// match complete properties; a trigger broken over two lines would otherwise be lost.
std::string ParseICalReminders(const std::string& ICal)
{
    std::vector<std::string> Lines;
    size_t Start = 0;
    // Start may equal the size, which adds a last empty line; the next step sets Start past the
    // end and stops the loop.
    while (Start <= ICal.size()) {
        size_t End = ICal.find('\n', Start);
        if (End == std::string::npos)
            End = ICal.size();
        std::string Line = ICal.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r' && End < ICal.size())
            Line.pop_back(); // CR LF counts as one line break
        // A line starting with a blank or tab continues the one before. Just that one character is
        // removed, so "TRIG" followed by " GER:-PT5M" joins to "TRIGGER:-PT5M".
        if (!Lines.empty() && !Line.empty() && (Line[0] == ' ' || Line[0] == '\t'))
            Lines.back() += Line.substr(1);
        else
            Lines.push_back(std::move(Line));
        Start = End + 1;
    }

    TCalendarReminders Result;
    int32_t Depth = 0;
    TAlarm Alarm;
    for (const std::string& Line : Lines) {
        if (SameTextAscii(Line, "BEGIN:VALARM")) {
            ++Depth;
            // A fresh state keeps the values of the previous alarm out of this one.
            Alarm = TAlarm{};
            continue;
        }
        if (SameTextAscii(Line, "END:VALARM")) {
            // An END without an open BEGIN is ignored, which keeps Depth from going negative.
            if (Depth > 0) {
                AppendAlarm(Alarm, Result);
                --Depth;
            }
            continue;
        }
        // Outside an alarm the same property names belong to something else, such as the event's
        // own DURATION.
        if (Depth <= 0)
            continue;
        const size_t Colon = Line.find(':');
        if (Colon == std::string::npos)
            continue;
        // Name includes the parameters: "TRIGGER;RELATED=END:-PT15M" splits into the name
        // "TRIGGER;RELATED=END" and the value "-PT15M". Upper case makes the comparisons below
        // independent of how the text was written.
        const std::string Name = UpperAscii(std::string_view(Line).substr(0, Colon));
        const std::string Value = TrimText(std::string_view(Line).substr(Colon + 1));
        if (Name == "TRIGGER" || Name.starts_with("TRIGGER;")) {
            Alarm.Trigger = UpperAscii(Value);
            Alarm.Related = Name.find("RELATED=END") != std::string::npos ? "end" : "start";
        } else if (Name == "ACTION") {
            Alarm.Action = UpperAscii(Value);
        } else if (Name == "DURATION") {
            Alarm.Duration = UpperAscii(Value);
        } else if (Name == "REPEAT") {
            int32_t Repeat = 0;
            // Unreadable, zero and negative counts all mean no repeat.
            Alarm.Repeat = ReadInteger(Value, Repeat) && Repeat > 0 ? Repeat : 0;
        }
    }
    return CalendarRemindersJson(Result);
}

std::string CalendarRemindersJson(const TCalendarReminders& Reminders)
{
    // The ordered type writes members as they are inserted; the library's plain json type would
    // sort them by name.
    OrderedJson Array = OrderedJson::array();
    for (const TCalendarReminder& R : Reminders) {
        OrderedJson Object = OrderedJson::object();
        Object["method"] = R.Method;
        Object["related"] = R.Related;
        if (R.HasAbsolute)
            Object["absolute"] = AbsoluteText(R.AbsoluteUTC);
        else
            Object["offset"] = R.OffsetSeconds;
        Array.push_back(std::move(Object));
    }
    // Invalid UTF-8 in a method name is replaced by the replacement character; the library's
    // default handler would throw on it.
    return Array.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

TCalendarReminders ReadCalendarReminders(const std::string& JSON)
{
    TCalendarReminders Result;
    if (TrimText(JSON).empty())
        return Result;
    // The false argument turns exceptions off, so a syntax error returns a discarded value, which
    // is not an array.
    const Json Parsed = Json::parse(JSON, nullptr, false);
    if (!Parsed.is_array())
        return Result; // also the discarded value of a parse error
    for (const Json& Element : Parsed) {
        if (!Element.is_object())
            continue;
        TCalendarReminder R;
        const std::string Absolute = StringMember(Element, "absolute", "");
        if (!Absolute.empty()) {
            // An entry with an unreadable absolute time is dropped; keeping it would turn it into
            // an alarm at offset 0.
            if (!ParseIsoUTC(Absolute, R.AbsoluteUTC))
                continue;
            R.HasAbsolute = true;
        }
        R.Method = StringMember(Element, "method", "popup");
        R.Related = StringMember(Element, "related", "start");
        R.OffsetSeconds = OffsetMember(Element);
        Result.push_back(std::move(R));
    }
    return Result;
}

std::string FormatCalendarReminders(const std::string& JSON)
{
    // Empty text and "[]" are told apart here, because the reader returns an empty list for both.
    if (TrimText(JSON).empty())
        return "Not provided by the calendar";
    const TCalendarReminders Reminders = ReadCalendarReminders(JSON);
    if (Reminders.empty())
        return "None";
    std::string Result;
    for (const TCalendarReminder& R : Reminders) {
        if (!Result.empty())
            Result += "\r\n";
        // A "default" reminder names no time of its own, so its offset of 0 must not be shown as
        // "At event time".
        if (SameTextAscii(R.Method, "default")) {
            Result += "Calendar default (time not provided)";
            continue;
        }
        const std::string When = R.HasAbsolute ? AbsoluteLocalText(R.AbsoluteUTC) : RelativeText(R);
        Result += When + " \xC2\xB7 " + MethodLabel(R.Method);
    }
    return Result;
}

std::string UnitCount(int64_t Count, const std::string& Name)
{
    return CountText(Count, Name);
}

// An absolute reminder ignores the occurrence's times. For an offset one, the chosen local edge is
// converted to Unix time first and the offset is added afterwards, so "1 day before" means exactly
// 86400 elapsed seconds, even across a daylight saving change.
int64_t ReminderDueUnix(const TCalendarReminder& R, TLocalDateTime StartLocal,
                        TLocalDateTime EndLocal)
{
    if (R.HasAbsolute) {
        if (!InCalendarRange(R.AbsoluteUTC))
            return -1;
        return UnixSecondsOfUTC(R.AbsoluteUTC);
    }
    const TLocalDateTime Edge = SameTextAscii(R.Related, "end") ? EndLocal : StartLocal;
    if (!InCalendarRange(Edge))
        return -1;
    const TCivilDate Date = DecodeDayNumber(Edge.Day());
    // Seconds of the day split into clock fields: 34200 gives 9:30:00.
    const int32_t Second = Edge.SecondOfDay();
    TCTm Local{};
    Local.Year = Date.Year - 1900;
    Local.Mon = Date.Month - 1;
    Local.MDay = Date.Day;
    Local.Hour = Second / 3600;
    Local.Min = Second / 60 % 60;
    Local.Sec = Second % 60;
    // In the C library's convention a negative value says that it is not known whether daylight
    // saving applies.
    Local.IsDST = -1;
    const int64_t Unix = LumivaneMakeTime(&Local);
    if (Unix == -1)
        return -1;
    int64_t Due = 0;
    // Offsets read from JSON can be as large as 64 bits allow, so the addition is checked for
    // overflow.
    if (__builtin_add_overflow(Unix, R.OffsetSeconds, &Due))
        return -1;
    return Due;
}
