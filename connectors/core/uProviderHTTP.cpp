#include "uProviderHTTP.h"

#include "uLumivaneError.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

[[noreturn]] void Raise(const std::string& sentence)
{
    throw ELumivaneError(sentence);
}

bool ValidCode(const std::string& code)
{
    if (code.empty() || code.size() > 64)
        return false;
    for (unsigned char c : code) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string StatusSentence(const TProviderRules& rules, long status, const std::string& code)
{
    char number[32];
    std::snprintf(number, sizeof number, "%ld", status);
    if (code.empty())
        return rules.Provider + " returned HTTP " + number + ".";
    return rules.Provider + " returned HTTP " + number + " (" + code + ").";
}

bool Allowed(const TProviderService& service, const std::string& url)
{
    if (url == service.TokenEndpoint)
        return true;
    return !service.ApiBase.empty() && url.size() >= service.ApiBase.size() &&
           url.compare(0, service.ApiBase.size(), service.ApiBase) == 0;
}

} // namespace

size_t Receive(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* reply = static_cast<TReply*>(user);
    return AppendCapped(reply->Data, reply->TooLarge, data, size, count, ProviderReplyCap);
}

std::string ProviderHTTPRequest(const TProviderRules& rules, const TProviderService& service,
                                const std::string& Method, const std::string& URL,
                                const std::string& Body, const std::string& Bearer,
                                const std::string& ETag, const std::string& ContentType)
{
    const std::string& p = rules.Provider;
    if (!Allowed(service, URL))
        Raise("Invalid " + p + " service address.");
    if (HasLineBreak(URL) || HasLineBreak(Bearer) || HasLineBreak(ETag))
        Raise("Invalid " + p + " request.");

    TCurlEasy curl(curl_easy_init());
    if (!curl)
        Raise("Could not start the " + p + " connection.");
    CURL* h = curl.get();

    TCurlHeaders headers;
    TReply reply;
    const auto add = [&](const char* name, const std::string& value) {
        if (!value.empty() && !headers.Append(name + value))
            Raise("Could not prepare the " + p + " connection.");
    };
    add("Authorization: Bearer ", Bearer);
    add("If-Match: ", ETag);
    add("Content-Type: ", ContentType);
    const bool sendsBody = Method == "POST" || Method == "PATCH";
    // Without a content type of its own, the library would label a body as a form; an empty
    // header line tells it to send none.
    if (sendsBody && ContentType.empty() && !headers.Append("Content-Type:"))
        Raise("Could not prepare the " + p + " connection.");

    const auto check = [&](CURLcode result) {
        if (result != CURLE_OK)
            Raise("Could not configure the " + p + " connection.");
    };
    check(curl_easy_setopt(h, CURLOPT_URL, URL.c_str()));
    check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, Method.c_str()));
    check(curl_easy_setopt(h, CURLOPT_USERAGENT, rules.UserAgent.c_str()));
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    check(ApplyTransportTrust(h, service.Transport) ? CURLE_OK : CURLE_UNKNOWN_OPTION);
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    // The caller's stop request (a sign-in being cancelled) ends the transfer at once.
    check(ApplyTransportStop(h, service.Transport) ? CURLE_OK : CURLE_UNKNOWN_OPTION);
    check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, service.Transport.TimeoutMS));
    check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, service.Transport.ConnectTimeoutMS));
    if (!headers.empty())
        check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    if (sendsBody) {
        check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, Body.c_str()));
        check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size())));
    }
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply));
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Receive));

    const CURLcode performed = curl_easy_perform(h);
    if (reply.TooLarge)
        Raise(p + " returned too much data.");
    if (performed != CURLE_OK)
        Raise("Could not securely connect to " + p + ". Check your network connection.");

    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        Raise("Could not securely connect to " + p + ". Check your network connection.");
    if (status == 412 && !rules.ChangedSentence.empty())
        Raise(rules.ChangedSentence);
    if (status < 200 || status > 299) {
        if (rules.SafeErrorDetail) {
            const std::string detail = rules.SafeErrorDetail(reply.Data);
            if (!detail.empty())
                Raise(detail);
        }
        Raise(StatusSentence(rules, status, rules.SafeErrorCode ? rules.SafeErrorCode(reply.Data) : std::string()));
    }
    return std::move(reply.Data);
}

std::string SafeErrorCodeOf(const std::string& body, const char* objectMember) noexcept
{
    try {
        if (body.size() > SafeErrorBodyLimit)
            return {};
        const auto json = nlohmann::json::parse(body, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return {};
        const auto error = json.find("error");
        if (error == json.end())
            return {};
        std::string code;
        if (error->is_string()) {
            code = error->get<std::string>();
        } else if (error->is_object()) {
            const auto member = error->find(objectMember);
            if (member != error->end() && member->is_string())
                code = member->get<std::string>();
        }
        return ValidCode(code) ? code : std::string();
    } catch (...) {
        return {};
    }
}
