#include "uComboCalendarCloudWrites.h"

#include "uLumivaneError.h"

// Neither cloud client is in this build yet: every write refuses before anything is sent.
namespace cloudwrites {

namespace {

[[noreturn]] void GoogleUnavailable()
{
    throw ELumivaneError(GoogleWritesUnavailableMessage);
}

[[noreturn]] void MicrosoftUnavailable()
{
    throw ELumivaneError(MicrosoftWritesUnavailableMessage);
}

} // namespace

void GoogleSaveEvent(const std::string&, const std::string&, const std::string&, const std::string&, TDayNumber,
                     int32_t, int32_t, bool, const std::vector<std::string>&, const std::string&, const std::string&,
                     const std::string&, TLocalDateTime, TLocalDateTime, bool, const std::string&,
                     const TRemoteWriteOptions&)
{
    GoogleUnavailable();
}

void GoogleSaveSeriesEvent(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&, TLocalDateTime, TLocalDateTime, int32_t, int32_t, const std::string&,
                           const TRemoteWriteOptions&)
{
    GoogleUnavailable();
}

void GoogleDeleteEvent(const std::string&, const std::string&, const std::string&, const std::string&, bool,
                       TLocalDateTime, TLocalDateTime, const TRemoteWriteOptions&)
{
    GoogleUnavailable();
}

void GoogleMoveEvent(const std::string&, const std::string&, const std::string&, TDayNumber, int32_t, int32_t,
                     TDayNumber, int32_t, const std::string&, const TRemoteWriteOptions&)
{
    GoogleUnavailable();
}

void GoogleRespondToEvent(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&, const TRemoteWriteOptions&)
{
    GoogleUnavailable();
}

void MicrosoftSaveEvent(const std::string&, const std::string&, const std::string&, const std::string&, bool,
                        TDayNumber, int32_t, int32_t, bool, const std::vector<std::string>&, const std::string&,
                        const std::string&, const std::string&, TLocalDateTime, TLocalDateTime, bool,
                        const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftSaveSeriesEvent(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, bool, TLocalDateTime, TLocalDateTime, int32_t, int32_t,
                              const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftDeleteEvent(const std::string&, const std::string&, const std::string&, bool, const std::string&, bool,
                          TLocalDateTime, TLocalDateTime, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftMoveEvent(const std::string&, const std::string&, const std::string&, bool, TDayNumber, int32_t,
                        int32_t, TDayNumber, int32_t, const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

void MicrosoftRespondToEvent(const std::string&, const std::string&, const std::string&, const std::string&, bool,
                             const std::string&, const TRemoteWriteOptions&)
{
    MicrosoftUnavailable();
}

} // namespace cloudwrites
