#pragma once
// The libical exports TIcalLibrary binds, as an X-macro list (preprocessor only, no includes).
// Table of the bound exports: field name, export name. Order is the binding order; the first
// export the library lacks stops the binding and is named in the error.
// icalcomponent_remove_property and icalproperty_free stand where a remove-by-kind export would
// be: libical 3.0 has none, so RemovePropertyByKind() is a loop over them.
// From icalcomponent_count_errors to icalmemory_free_buffer they serve the resource writers: the
// parse-error count and the unknown-token setting (so that an edit never drops what libical could
// not read), libical's error number (its setters fail silently), the RRULE setter, and
// serialisation into a buffer of the caller's rather than libical's ring of temporary buffers.
// The next gives a property's value alone (without its name and parameters) in a buffer of the
// caller's, for the task reader. The last four make a zone of the binding's own from a VTIMEZONE,
// so that the resources of one fetch that carry the same definition share its clock changes
// (uIcalWallClock's zone cache).
#define LUMIVANE_ICAL_EXPORTS(X)                                               \
    X(Parse, icalcomponent_new_from_string)                                    \
    X(CloneComponent, icalcomponent_new_clone)                                 \
    X(FreeComponent, icalcomponent_free)                                       \
    X(AddComponent, icalcomponent_add_component)                               \
    X(RemoveComponent, icalcomponent_remove_component)                         \
    X(ComponentKind, icalcomponent_string_to_kind)                             \
    X(FirstComponent, icalcomponent_get_first_component)                       \
    X(NextComponent, icalcomponent_get_next_component)                         \
    X(GetSummary, icalcomponent_get_summary)                                   \
    X(SetSummary, icalcomponent_set_summary)                                   \
    X(ComponentAsString, icalcomponent_as_ical_string)                         \
    X(GetLocation, icalcomponent_get_location)                                 \
    X(GetDescription, icalcomponent_get_description)                           \
    X(GetUID, icalcomponent_get_uid)                                           \
    X(GetStart, icalcomponent_get_dtstart)                                     \
    X(GetDue, icalcomponent_get_due)                                           \
    X(GetEnd, icalcomponent_get_dtend)                                         \
    X(GetRecurrenceID, icalcomponent_get_recurrenceid)                         \
    X(NewPropertyFromString, icalproperty_new_from_string)                     \
    X(PropertyAsString, icalproperty_as_ical_string)                           \
    X(RemoveProperty, icalcomponent_remove_property)                           \
    X(FreeProperty, icalproperty_free)                                         \
    X(GetStatus, icalcomponent_get_status)                                     \
    X(FirstProperty, icalcomponent_get_first_property)                         \
    X(NextProperty, icalcomponent_get_next_property)                           \
    X(FirstParameter, icalproperty_get_first_parameter)                        \
    X(PropertyKind, icalproperty_string_to_kind)                               \
    X(ParameterKind, icalparameter_string_to_kind)                             \
    X(GetTZID, icalparameter_get_tzid)                                         \
    X(GetAttendee, icalproperty_get_attendee)                                  \
    X(GetOrganizer, icalproperty_get_organizer)                                \
    X(NewOrganizer, icalproperty_new_organizer)                                \
    X(NewAttendee, icalproperty_new_attendee)                                  \
    X(AddProperty, icalcomponent_add_property)                                 \
    X(GetSequence, icalcomponent_get_sequence)                                 \
    X(SetSequence, icalcomponent_set_sequence)                                 \
    X(GetURL, icalproperty_get_url)                                            \
    X(GetCommonName, icalparameter_get_cn)                                     \
    X(GetParticipation, icalparameter_get_partstat)                            \
    X(SetParameterFromString, icalproperty_set_parameter_from_string)          \
    X(ParameterEnumToString, icalparameter_enum_to_string)                     \
    X(GetXName, icalproperty_get_x_name)                                       \
    X(GetX, icalproperty_get_x)                                                \
    X(SetStart, icalcomponent_set_dtstart)                                     \
    X(SetEnd, icalcomponent_set_dtend)                                         \
    X(TimeAsUnix, icaltime_as_timet_with_zone)                                 \
    X(GetUTC, icaltimezone_get_utc_timezone)                                   \
    X(GetTimezone, icaltimezone_get_builtin_timezone)                          \
    X(SetZoneDirectory, set_zone_directory)                                    \
    X(TimeFromString, icaltime_from_string)                                    \
    X(TimeFromUnix, icaltime_from_timet_with_zone)                             \
    X(ForEachRecurrence, icalcomponent_foreach_recurrence)                     \
    X(GetRRule, icalproperty_get_rrule)                                        \
    X(GetExRule, icalproperty_get_exrule)                                      \
    X(GetXValue, icalparameter_get_xvalue)                                     \
    X(RecurIteratorNew, icalrecur_iterator_new)                                \
    X(RecurIteratorSetStart, icalrecur_iterator_set_start)                     \
    X(RecurIteratorNext, icalrecur_iterator_next)                              \
    X(RecurIteratorFree, icalrecur_iterator_free)                              \
    X(GetExDate, icalproperty_get_exdate)                                      \
    X(GetRDate, icalproperty_get_rdate)                                        \
    X(GetDuration, icalproperty_get_duration)                                  \
    X(GetTZIDProperty, icalproperty_get_tzid)                                  \
    X(FindTimezone, icalcomponent_get_timezone)                                \
    X(UTCOffsetOfUTCTime, icaltimezone_get_utc_offset_of_utc_time)             \
    X(CountErrors, icalcomponent_count_errors)                                 \
    X(SetUnknownTokenHandling, ical_set_unknown_token_handling_setting)        \
    X(ClearErrno, icalerror_clear_errno)                                       \
    X(ErrnoReturn, icalerrno_return)                                           \
    X(SetRRule, icalproperty_set_rrule)                                        \
    X(ComponentAsStringR, icalcomponent_as_ical_string_r)                      \
    X(FreeBuffer, icalmemory_free_buffer)                                      \
    X(GetValueAsStringR, icalproperty_get_value_as_string_r)                   \
    X(NewTimezone, icaltimezone_new)                                           \
    X(SetTimezoneComponent, icaltimezone_set_component)                        \
    X(TimezoneComponent, icaltimezone_get_component)                           \
    X(FreeTimezone, icaltimezone_free)
