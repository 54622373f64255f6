#include "uProviderJSON.h"

#include "uLumivaneError.h"

namespace {

const TProviderJson* Member(const TProviderJson& Object, const char* Name)
{
    if (!Object.is_object())
        return nullptr;
    const auto found = Object.find(Name);
    return found == Object.end() ? nullptr : &*found;
}

} // namespace

std::string JsonText(const TProviderJson& Object, const char* Name)
{
    const TProviderJson* value = Member(Object, Name);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool JsonFlag(const TProviderJson& Object, const char* Name)
{
    const TProviderJson* value = Member(Object, Name);
    return value && value->is_boolean() && value->get<bool>();
}

bool JsonInteger(const TProviderJson& Object, const char* Name, int64_t& Value)
{
    const TProviderJson* value = Member(Object, Name);
    if (!value || !value->is_number_integer())
        return false;
    if (value->is_number_unsigned()) {
        const uint64_t u = value->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            return false;
        Value = static_cast<int64_t>(u);
    } else {
        Value = value->get<int64_t>();
    }
    return true;
}

const TProviderJson* JsonObjectMember(const TProviderJson& Object, const char* Name, const char* WrongType)
{
    const TProviderJson* value = Member(Object, Name);
    if (value && !value->is_object())
        throw ELumivaneError(WrongType);
    return value;
}

const TProviderJson* JsonArrayMember(const TProviderJson& Object, const char* Name, const char* WrongType)
{
    const TProviderJson* value = Member(Object, Name);
    if (value && !value->is_array())
        throw ELumivaneError(WrongType);
    return value;
}

const TProviderJson* JsonArrayIfAny(const TProviderJson& Object, const char* Name)
{
    const TProviderJson* value = Member(Object, Name);
    return value && value->is_array() ? value : nullptr;
}

TProviderJson ParseJsonObject(const std::string& Text, const char* Invalid)
{
    TProviderJson parsed = TProviderJson::parse(Text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw ELumivaneError(Invalid);
    return parsed;
}

std::string CompactJson(const TProviderJson& Value)
{
    return Value.dump(-1, ' ', false, TProviderJson::error_handler_t::replace);
}
