#pragma once
// A DevTools protocol channel to one page without a debugging port: a hidden DevTools
// front-end page is attached to the page, and protocol commands are sent through the front
// end's own connection, which reaches that page alone. Replies come back as console messages
// of the front-end page, which no web page can write to.
//
// The front end is a full DevTools (one extra renderer and its memory), so a view attaches
// one only when it needs a protocol command that Qt WebEngine has no API for.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWebEnginePage;

class TDevToolsChannel : public QObject {
public:
    // Reply of one command: ok, or the protocol error text.
    using TReply = std::function<void(bool ok, const std::string& error)>;

    // Attaches a front end to `inspected` (which must outlive the channel or be deleted first;
    // either order is safe).
    explicit TDevToolsChannel(QWebEnginePage* inspected);
    ~TDevToolsChannel() override;

    // Sends a raw protocol message ({"id":..,"method":..,"params":{..}}). Commands given before
    // the channel is ready wait for it, in order. `reply` is called once: with the command's
    // result, or with ok false when the message is not a command or the channel failed.
    void SendRawMessage(const std::string& message, TReply reply);

    bool Ready() const { return FReady; }
    bool Failed() const { return FFailed; }
    // How long the front end may take to become ready before the channel counts as failed.
    static constexpr int StartTimeoutMs = 20000;

private:
    class FrontEndPage;
    void FrontEndLoaded(bool ok);
    void FrontEndMessage(const QString& text);
    void Fail(const std::string& why);
    void Dispatch(int localId, const std::string& method, const std::string& paramsJson);

    struct TQueued {
        std::string method, params;
        TReply reply;
    };
    QPointer<QWebEnginePage> FInspected;
    std::unique_ptr<FrontEndPage> FFrontEnd;
    bool FReady = false;
    bool FFailed = false;
    int FNextId = 0;
    std::vector<TQueued> FQueue;
    std::map<int, TReply> FWaiting;
};
