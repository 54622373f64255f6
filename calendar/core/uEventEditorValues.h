#pragma once
// Values of the event editor shared with the painting, the details dialog and the connectors:
// minutes of the day as 12-hour clock texts, guest e-mail addresses and contact initials.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t MaxGuestAddresses = 100;

// Validated guest addresses in the order typed, no two equal apart from letter case, at most
// 100. Only ParseGuestAddresses fills it, so every holder can rely on that; others read it.
class TGuestAddresses {
public:
    TGuestAddresses() = default;

    const std::vector<std::string>& Items() const { return Items_; }
    size_t size() const { return Items_.size(); }
    bool empty() const { return Items_.empty(); }
    const std::string& operator[](size_t Index) const { return Items_[Index]; }
    auto begin() const { return Items_.begin(); }
    auto end() const { return Items_.end(); }

private:
    friend bool ParseGuestAddresses(const std::string& Text, TGuestAddresses& Guests,
                                    std::string& ErrorMessage);
    std::vector<std::string> Items_;
};

// "h:mm AM" / "h:mm PM" for a minute of the day; 1440 gives "12:00 AM (next day)". Raises
// ELumivaneError "Invalid event time." outside 0..1440.
std::string FormatEventTime(int32_t Minutes);

// The minute of the day written as 12-hour clock text ("9 am", " 10:30 pm "), or false.
// As an end, midnight ("12:00 AM", or "12:00 AM (next day)") gives 1440; "(next day)" is
// refused anywhere else. Minutes is set to 0 first.
bool ParseEventTime(const std::string& Text, bool IsEnd, int32_t& Minutes);

// One plain e-mail address: an ASCII local part and a domain of letters, digits, "-" and ".".
bool ValidGuest(const std::string& S);

// Splits Text at line breaks, commas and semicolons into Guests. False with ErrorMessage set
// when an address is invalid or there are more than 100; callers then read only the message.
bool ParseGuestAddresses(const std::string& Text, TGuestAddresses& Guests,
                         std::string& ErrorMessage);

// The first character of the name and, for more than one word, of its last word; ASCII
// letters upper-cased, other UTF-8 characters kept whole.
std::string GuestNameInitials(const std::string& DisplayName);
