#pragma once
// Peers of the connector tests, started by the tests themselves on free loopback ports: a test
// CA with server certificates made at run time, Radicale over TLS with htpasswd users, Xandikos
// over loopback http, and the scripted HTTPS fake (https_fake_server.py beside these tests).
#include "TestSupport.h"
#include "uCurlRuntime.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace connectorpeers {

// Certificates made once per test process with the openssl command.
struct TTestPKI {
    std::string CAFile;          // the test CA every trusted certificate below comes from
    std::string ServerCert, ServerKey;           // 127.0.0.1 and localhost, signed by the test CA
    std::string UntrustedCert, UntrustedKey;     // 127.0.0.1, signed by a CA nobody trusts
    std::string OtherHostCert, OtherHostKey;     // only "other.invalid", signed by the test CA
};
const TTestPKI& TestPKI();

// Trust in the test CA only.
THTTPTransport TestTransport();

// Starts a background run (a sync thread) and waits, with a generous deadline, until it has
// finished; false when it had not by then.
template <typename TRun>
bool RunToEnd(TRun& run)
{
    run.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!run.Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return run.Finished();
}


enum class TCertificate { Trusted, UntrustedCA, OtherHost };

// A server process of a test on a free loopback port, in a temporary folder of its own; stopped
// and removed with the object.
class TLocalServer {
public:
    int Port() const { return port_; }
    std::string URL(const std::string& path = "/") const;

protected:
    explicit TLocalServer(std::string scheme);
    // Starts the server that `argvForPort` describes for a port (writing any configuration it needs),
    // trying another port when the first one turns out to be taken.
    void Start(const std::function<std::vector<std::string>(int port)>& argvForPort);
    // Starts the python3 fake `script` (a file beside these peers) over TLS with `certificate`,
    // its JSON configuration passed as `configOption` and its request log in the server's folder.
    void StartPythonFake(const std::string& script, const std::string& configOption,
                         const nlohmann::json& config, TCertificate certificate);
    // The lines of that log, in order.
    std::vector<nlohmann::json> LoggedRequests() const;

    testsupport::TempDir dir_;
    int port_ = 0;

private:
    std::string scheme_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

// The scripted HTTPS server: answers from `routes` (see the script) and logs every request.
class TFakeHTTPS : public TLocalServer {
public:
    explicit TFakeHTTPS(const nlohmann::json& routes, TCertificate certificate = TCertificate::Trusted);
    // Every request received so far, in order: {"method","path","headers":[[k,v]],"body"}.
    std::vector<nlohmann::json> Requests() const;
};

// A route of the fake: `path` (any method) answered with `status`, `body` and `headers`.
nlohmann::json Route(const std::string& path, int status, const std::string& body = {},
                     nlohmann::json headers = nlohmann::json::array());
// The same for one method only.
nlohmann::json MethodRoute(const std::string& method, const std::string& path, int status,
                           const std::string& body = {}, nlohmann::json headers = nlohmann::json::array());
nlohmann::json Header(const std::string& name, const std::string& value);

// Header values of one logged request with that name (letter case ignored), in order.
std::vector<std::string> HeaderValues(const nlohmann::json& request, const std::string& name);

// Radicale over TLS (test CA), htpasswd users "alice"/"alicepw" and "bob"/"bobpw".
class TRadicale : public TLocalServer {
public:
    TRadicale();
    // The folder of a collection in Radicale's own storage ("/alice/tasks/" and the like), for
    // tests that put there what no client could upload.
    std::string StorageFolder(const std::string& collectionPath) const;
};

// Xandikos over loopback http (no authentication), principal "/alice/" with its default calendar.
class TXandikos : public TLocalServer {
public:
    TXandikos();
};

// A server on a free loopback port that takes connections and never answers, so that a request
// to it stalls until its time-out or its caller's stop request ends it.
class TStalledServer {
public:
    TStalledServer();
    ~TStalledServer();
    TStalledServer(const TStalledServer&) = delete;
    TStalledServer& operator=(const TStalledServer&) = delete;
    std::string URL(const std::string& path) const;
    // Waits (at most `timeoutMS`) until a client has connected; true once one has.
    bool WaitForConnection(int timeoutMS);

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

// A transport that trusts the test CA and whose time limits never end a request that a test
// expects only a stop request to end.
THTTPTransport StopOnlyTransport();

} // namespace connectorpeers
