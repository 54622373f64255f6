/*
 * Runs the scripted Microsoft server and gives tests the endpoints, the connection settings and a
 * view of what happened on it. Control steers the fake through Request, a small curl client
 * separate from the connector under test, and StoredEvent looks into the state the fake reports.
 * Tests can filter the request log by path and split form bodies or query strings into fields with
 * FormFields and QueryFields.
 */
#include "MicrosoftFake.h"

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>

namespace connectorpeers {

namespace {

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One request of the test side; the status, 0 when nothing answered.
long Request(const std::string& method, const std::string& url, const std::string& body, std::string& reply,
             std::string* location = nullptr)
{
    TCurlEasy curl(curl_easy_init());
    CURL* h = curl.get();
    TCurlHeaders headers;
    headers.Append("Content-Type: application/json");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, TestPKI().CAFile.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        // curl does not copy the body, so `body` has to live until the transfer below is over.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    // A time-out or a rejected certificate also ends here as 0, and `location` is then left
    // untouched.
    if (curl_easy_perform(h) != CURLE_OK)
        return 0;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (location) {
        char* value = nullptr;
        // Redirects are not followed, so curl reports the address it would have gone to, or null
        // when the answer was no redirect.
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &value);
        *location = value ? value : "";
    }
    return status;
}

} // namespace

TFakeMicrosoft::TFakeMicrosoft(nlohmann::json config) : TLocalServer("https")
{
    // A test may bring its own client id; the default fills in only when the key is absent.
    if (!config.contains("client_id"))
        config["client_id"] = FakeMicrosoftClientId;
    StartPythonFake("microsoft_fake_server.py", "--config", config, TCertificate::Trusted);
}

TMicrosoftEndpoints TFakeMicrosoft::Endpoints() const
{
    TMicrosoftEndpoints e;
    e.LoginBase = URL("/");
    e.GraphBase = URL("/v1.0/");
    e.Transport = TestTransport();
    return e;
}

TMicrosoftConnection TFakeMicrosoft::Connection() const
{
    TMicrosoftConnection c;
    // Read back from the running fake rather than taken from the constant, so the connection also
    // matches a client id set by the test.
    c.ClientId = State().at("config").at("client_id").get<std::string>();
    c.Endpoints = Endpoints();
    return c;
}

std::vector<nlohmann::json> TFakeMicrosoft::Requests() const
{
    return LoggedRequests();
}

std::vector<nlohmann::json> TFakeMicrosoft::RequestsTo(const std::string& prefix) const
{
    std::vector<nlohmann::json> out;
    // Requests returns a fresh vector, so its entries can be moved out without affecting the log.
    for (auto& r : Requests())
        if (r.at("path").get<std::string>().starts_with(prefix))
            out.push_back(std::move(r));
    return out;
}

nlohmann::json TFakeMicrosoft::Control(const std::string& action, const nlohmann::json& body) const
{
    std::string reply;
    // Only "state" is a GET, and Request sends no body for it; other actions post theirs as JSON.
    const long status = Request(action == "state" ? "GET" : "POST", URL("/_fake/" + action), body.dump(), reply);
    if (status != 200)
        throw std::runtime_error("fake control " + action + " failed: " + std::to_string(status));
    return nlohmann::json::parse(reply);
}

nlohmann::json TFakeMicrosoft::StoredEvent(const std::string& calendar, const std::string& id, int account) const
{
    const nlohmann::json state = State();
    // `account` is a zero-based index, and at() throws when it is out of range.
    for (const auto& c : state.at("config").at("accounts").at(account).at("calendars"))
        if (c.at("id") == calendar)
            for (const auto& e : c.at("events"))
                if (e.at("id") == id)
                    return e;
    // Becomes a JSON null, so the caller tests for a missing event with is_null().
    return nullptr;
}

std::map<std::string, std::string> FormFields(const std::string& body)
{
    std::map<std::string, std::string> out;
    size_t start = 0;
    // For "a=1&b=x%20y" (11 characters) the first pass ends at 3 and stores a=1. The second finds
    // no '&', so min turns npos into 11 and it stores b="x y"; start is then 12 and the loop ends.
    // A part without '=' is skipped, and a repeated name keeps its last value.
    while (start <= body.size() && !body.empty()) {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string part = body.substr(start, end - start);
        const size_t eq = part.find('=');
        const auto decode = [](const std::string& text) {
            int length = 0;
            char* raw = curl_easy_unescape(nullptr, text.c_str(), int(text.size()), &length);
            // Using the returned length instead of the terminator preserves a decoded zero byte.
            std::string value(raw, size_t(length));
            curl_free(raw);
            return value;
        };
        if (eq != std::string::npos)
            out[decode(part.substr(0, eq))] = decode(part.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

std::map<std::string, std::string> QueryFields(const std::string& path)
{
    const size_t q = path.find('?');
    return q == std::string::npos ? std::map<std::string, std::string>{} : FormFields(path.substr(q + 1));
}

} // namespace connectorpeers
