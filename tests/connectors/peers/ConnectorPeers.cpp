/*
 * Launches real and scripted servers as child processes for the connector tests, and supplies the
 * URLs, certificates and transports to reach them. TestPKI makes the certificates on first use.
 * TLocalServer owns a temporary folder, a port and the process; its subclasses prepare what their
 * server reads and hand Start a function that turns a port into a command line. Their constructors
 * return only once the server listens, so a test can connect at once. TStalledServer instead keeps
 * a listening socket inside the test process itself and sends nothing back.
 */
#include "ConnectorPeers.h"

#include "uCurlRuntime.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace connectorpeers {

namespace {

// The HTTP and XML libraries are set up once per process, as main does in the program.
class TLibrariesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { libraries_ = std::make_unique<TConnectorLibraries>(); }
    void TearDown() override { libraries_.reset(); }

private:
    std::unique_ptr<TConnectorLibraries> libraries_;
};

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, which is why nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const librariesEnvironment =
    ::testing::AddGlobalTestEnvironment(new TLibrariesEnvironment);

// A non-zero result becomes an exception carrying the program's output, so a failed set-up step
// stops there and shows its cause. `argv` must not be empty.
void Run(const std::vector<std::string>& argv)
{
    std::string output;
    if (testsupport::RunProgram(argv, output) != 0)
        throw std::runtime_error(argv.front() + " failed: " + output);
}

// The stream closes as the function returns, so a program started next reads the whole text. An
// existing file is replaced.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string Python()
{
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// A key and a certificate request for `name`, signed by the CA in `ca` with `san`.
void MakeCert(const std::string& dir, const std::string& name, const std::string& ca, const std::string& san)
{
    // `openssl x509 -req` does not copy extensions from the request by default, so they are
    // supplied from this file at signing. Names are appended to `dir` directly, so it must end in
    // a separator for the files to land inside.
    const std::string ext = dir + name + ".ext";
    WriteText(ext, "subjectAltName=" + san +
                       "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                       "extendedKeyUsage=serverAuth\n");
    // The key is left unencrypted (-nodes), so a server can load it without asking for a
    // passphrase.
    Run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", dir + name + ".key", "-out", dir + name + ".csr", "-subj", "/CN=" + name});
    // The first certificate of a CA creates its serial file; a later one from the same CA reuses
    // it and gets another number.
    Run({"openssl", "x509", "-req", "-in", dir + name + ".csr", "-CA", dir + ca + ".pem", "-CAkey",
         dir + ca + ".key", "-CAcreateserial", "-days", "2", "-out", dir + name + ".pem", "-extfile", ext});
}

void MakeCA(const std::string& dir, const std::string& name)
{
    Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", dir + name + ".key", "-out", dir + name + ".pem", "-days", "2", "-subj",
         "/CN=Lumivane " + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"});
}

} // namespace

const TTestPKI& TestPKI()
{
    // The folder is declared before the paths because the initialiser writes into it, and being
    // static it keeps the files until the process exits. If a command throws, `pki` stays
    // uninitialised and the next call tries again.
    static testsupport::TempDir dir;
    static const TTestPKI pki = [] {
        const std::string d = dir.path();
        MakeCA(d, "test-ca");
        MakeCA(d, "stranger-ca");
        MakeCert(d, "server", "test-ca", "IP:127.0.0.1,DNS:localhost");
        // Each bad certificate differs from the good one in one respect: this one has the same
        // addresses but another issuer, the next the same issuer but another host. A test can thus
        // tell a trust failure from a name failure.
        MakeCert(d, "untrusted", "stranger-ca", "IP:127.0.0.1,DNS:localhost");
        MakeCert(d, "otherhost", "test-ca", "DNS:other.invalid");
        return TTestPKI{d + "test-ca.pem",  d + "server.pem",    d + "server.key",   d + "untrusted.pem",
                        d + "untrusted.key", d + "otherhost.pem", d + "otherhost.key"};
    }();
    return pki;
}

// This port is only a candidate: Start may replace it, so URL and Port give the final value only
// after Start has returned.
TLocalServer::TLocalServer(std::string scheme) : port_(testsupport::FreeLoopbackPort()), scheme_(std::move(scheme)) {}

std::string TLocalServer::URL(const std::string& path) const
{
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

void TLocalServer::Start(const std::function<std::vector<std::string>(int port)>& argvForPort)
{
    // A port found free can be taken by another test's server before ours binds it; then the
    // connection would reach a stranger (seen as a certificate failure). Only a listening socket
    // of our own child counts, and a lost port is traded for a new one.
    constexpr int attempts = 5;
    std::string lastLog;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            port_ = testsupport::FreeLoopbackPort();
        // Asked again on every attempt, so that arguments and any configuration file written by
        // the callback carry the current port.
        const std::vector<std::string> argv = argvForPort(port_);
        testsupport::ChildProcess::Options options;
        options.outputFile = dir_.file("server.log");
        process_ = std::make_unique<testsupport::ChildProcess>(argv, options);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The wait ends when the child listens, exits or uses up its 20 seconds, so the check
        // below must find out which it was. Five attempts that all time out take about 100
        // seconds.
        while (std::chrono::steady_clock::now() < deadline && process_->running() &&
               !testsupport::ProcessListensOn(process_->pid(), port_))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (process_->running() && testsupport::ProcessListensOn(process_->pid(), port_))
            return;
        std::ifstream in(options.outputFile);
        std::stringstream log;
        log << in.rdbuf();
        // Overwritten by each failed attempt, so the exception after the loop reports the last one
        // only.
        lastLog = argv.front() + " did not start: " + log.str();
        process_->terminate();
        process_.reset();
    }
    throw std::runtime_error(lastLog);
}

void TLocalServer::StartPythonFake(const std::string& script, const std::string& configOption,
                                   const nlohmann::json& config, TCertificate certificate)
{
    const auto& pki = TestPKI();
    std::string cert = pki.ServerCert, key = pki.ServerKey;
    if (certificate == TCertificate::UntrustedCA) {
        cert = pki.UntrustedCert;
        key = pki.UntrustedKey;
    } else if (certificate == TCertificate::OtherHost) {
        cert = pki.OtherHostCert;
        key = pki.OtherHostKey;
    }
    // Written once, before Start, because this file does not depend on the port; the port goes on
    // the command line.
    WriteText(dir_.file("config.json"), config.dump());
    const std::string path = testsupport::SourceDir() + "/tests/connectors/peers/" + script;
    // Capturing locals by reference works because Start calls the function only before it returns.
    Start([&](int port) {
        return std::vector<std::string>{Python(),   path,          "--port", std::to_string(port),
                                        "--cert",   cert,          "--key",  key,
                                        configOption, dir_.file("config.json"), "--log",
                                        dir_.file("requests.log")};
    });
}

std::vector<nlohmann::json> TLocalServer::LoggedRequests() const
{
    // One JSON document per line. A log that does not exist yet gives an empty list, while a
    // malformed line makes parse throw.
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_.file("requests.log"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(nlohmann::json::parse(line));
    return out;
}

TFakeHTTPS::TFakeHTTPS(const nlohmann::json& routes, TCertificate certificate) : TLocalServer("https")
{
    StartPythonFake("https_fake_server.py", "--routes", routes, certificate);
}

std::vector<nlohmann::json> TFakeHTTPS::Requests() const
{
    return LoggedRequests();
}

nlohmann::json Route(const std::string& path, int status, const std::string& body, nlohmann::json headers)
{
    return {{"path", path}, {"status", status}, {"body", body}, {"headers", std::move(headers)}};
}

nlohmann::json MethodRoute(const std::string& method, const std::string& path, int status, const std::string& body,
                           nlohmann::json headers)
{
    nlohmann::json route = Route(path, status, body, std::move(headers));
    route["method"] = method;
    return route;
}

nlohmann::json Header(const std::string& name, const std::string& value)
{
    // An explicit array keeps the pair in order. Collect several with json::array too, since a
    // braced list of string-led pairs is read as an object.
    return nlohmann::json::array({name, value});
}

THTTPTransport TestTransport()
{
    THTTPTransport t;
    t.CAFile = TestPKI().CAFile;
    return t;
}

std::vector<std::string> HeaderValues(const nlohmann::json& request, const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& h : request.at("headers")) {
        const std::string key = h.at(0).get<std::string>();
        // The sizes are compared first so that std::equal cannot read past `name`. The casts
        // matter because tolower is undefined for negative char values.
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            out.push_back(h.at(1).get<std::string>());
    }
    return out;
}

TRadicale::TRadicale() : TLocalServer("https")
{
    const auto& pki = TestPKI();
    // -c creates the file, so only the first call has it; on the second it would wipe the first
    // user. -p stores plain text, matching htpasswd_encryption in the configuration below.
    Run({"htpasswd", "-c", "-b", "-p", dir_.file("users"), "alice", "alicepw"});
    Run({"htpasswd", "-b", "-p", dir_.file("users"), "bob", "bobpw"});
    Start([&](int port) {
        WriteText(dir_.file("config"), "[server]\nhosts = 127.0.0.1:" + std::to_string(port) +
                                           "\nssl = True\ncertificate = " + pki.ServerCert + "\nkey = " +
                                           pki.ServerKey + "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " +
                                           dir_.file("users") + "\nhtpasswd_encryption = plain\ndelay = 0\n"
                                           "[rights]\ntype = owner_only\n[storage]\nfilesystem_folder = " +
                                           dir_.file("collections") + "\n[logging]\nlevel = warning\n"
                                           "mask_passwords = True\n");
        return std::vector<std::string>{"radicale", "--config", dir_.file("config")};
    });
}

std::string TRadicale::StorageFolder(const std::string& collectionPath) const
{
    // `collectionPath` starts with a slash: "/alice/tasks/" gives
    // "collections/collection-root/alice/tasks/" in the server's folder, under the
    // filesystem_folder configured above.
    return dir_.file("collections/collection-root") + collectionPath;
}

TXandikos::TXandikos() : TLocalServer("http")
{
    Start([&](int port) {
        return std::vector<std::string>{"xandikos", "-d", dir_.file("data"), "--defaults", "-l", "127.0.0.1",
                                        "-p", std::to_string(port), "--current-user-principal", "/alice/"};
    });
}

TStalledServer::TStalledServer()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one at bind and getsockname reads it back.
    // The socket holds it from then on, so no retry as in Start is needed.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("no stalled server");
    }
    port_ = ntohs(address.sin_port);
}

TStalledServer::~TStalledServer()
{
    for (int client : clients_)
        ::close(client);
    ::close(fd_);
}

std::string TStalledServer::URL(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

bool TStalledServer::WaitForConnection(int timeoutMS)
{
    pollfd listening{fd_, POLLIN, 0};
    // Both a time-out (0) and an error (-1) end here. Each successful call takes one connection,
    // so a second client needs a second call.
    if (::poll(&listening, 1, timeoutMS) != 1)
        return false;
    // Held open and never read: the client waits for an answer that does not come.
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return false;
    clients_.push_back(client);
    return true;
}

THTTPTransport StopOnlyTransport()
{
    THTTPTransport t = TestTransport();
    // All three limits become ten minutes, since a shorter one left in place could end the request
    // before the stop does.
    t.ConnectTimeoutMS = 600000;
    t.TimeoutMS = 600000;
    t.OperationTimeoutMS = 600000;
    return t;
}

} // namespace connectorpeers
