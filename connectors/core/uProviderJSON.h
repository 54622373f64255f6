#pragma once
// Reading the JSON replies of the cloud providers (Google, Microsoft, Zoom) leniently: a text,
// flag or number member that is missing or of another JSON type reads as absent, while the
// nested objects and arrays a record is built from must have their type when present. Member
// order is kept (ordered_json), so that what is sent back keeps the provider's order.
//
// No message raised here quotes the reply: parser messages would echo the text around the
// fault, which may hold a token or a secret.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

using TProviderJson = nlohmann::ordered_json;

// The member's text; empty when it is missing or not a string.
std::string JsonText(const TProviderJson& Object, const char* Name);
// True only for a member that is the boolean true.
bool JsonFlag(const TProviderJson& Object, const char* Name);
// True and `Value` set for a member that is an integer (a number with a fraction is not).
bool JsonInteger(const TProviderJson& Object, const char* Name, int64_t& Value);

// The member when it is an object (or an array); nullptr when it is missing. Present with
// another type, it raises ELumivaneError `WrongType`.
const TProviderJson* JsonObjectMember(const TProviderJson& Object, const char* Name, const char* WrongType);
const TProviderJson* JsonArrayMember(const TProviderJson& Object, const char* Name, const char* WrongType);
// The member when it is an array, else nullptr (another type counts as missing).
const TProviderJson* JsonArrayIfAny(const TProviderJson& Object, const char* Name);

// `Text` parsed as JSON; raises ELumivaneError `Invalid` for text that is not JSON or whose top
// level is not an object.
TProviderJson ParseJsonObject(const std::string& Text, const char* Invalid);

// The compact text of a request body; invalid UTF-8 in a value is replaced, never raised.
std::string CompactJson(const TProviderJson& Value);
