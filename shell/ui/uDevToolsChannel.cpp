/*
 * Carries protocol commands to a page through the console and scripts of an attached front-end
 * page. Once that page has loaded, kHelper is run in it and reports readiness as a console line;
 * until then commands wait in FQueue. A sent command's reply waits in FWaiting under a local id
 * until a console line with that id arrives. Fail ends the channel for good and answers whatever
 * is still waiting in either container.
 */
#include "uDevToolsChannel.h"

#include "uDiagnostics.h"
#include "uUserErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// These three texts must match what kHelper writes to the console. Ready is compared whole; the
// other two are prefixes whose trailing space is cut off with them.
const QString kReady = QStringLiteral("LUMIVANE_DEVTOOLS_READY");
const QString kReply = QStringLiteral("LUMIVANE_DEVTOOLS_REPLY ");
const QString kFailed = QStringLiteral("LUMIVANE_DEVTOOLS_FAILED ");

// Runs in the front-end page. It takes the front end's protocol client (absolute module
// addresses: the helper has no base address of its own), waits for the inspected page's
// target and then offers window.__lumivaneSend(id, method, params), whose replies come back as
// console lines. Only the error text of a reply is passed on.
const char* const kHelper = R"JS(
(async () => {
  try {
    const pc = await import('devtools://devtools/bundled/core/protocol_client/protocol_client.js');
    const sdk = await import('devtools://devtools/bundled/core/sdk/sdk.js');
    const tm = sdk.TargetManager.TargetManager.instance();
    const ready = () => {
      if (window.__lumivaneSend || !tm.mainTarget()) return;
      const test = pc.InspectorBackend && pc.InspectorBackend.test;
      if (!test || typeof test.sendRawMessage !== 'function') {
        console.log('LUMIVANE_DEVTOOLS_FAILED the front end offers no raw protocol messages');
        return;
      }
      window.__lumivaneSend = (id, method, params) => test.sendRawMessage(method, params, (err) => {
        console.log('LUMIVANE_DEVTOOLS_REPLY ' + JSON.stringify({id: id,
          error: err ? String(err.message || err.code || 'error') : null}));
      });
      console.log('LUMIVANE_DEVTOOLS_READY');
    };
    tm.observeTargets({targetAdded: ready, targetRemoved() {}});
    ready();
  } catch (e) {
    console.log('LUMIVANE_DEVTOOLS_FAILED ' + e);
  }
})();
)JS";

} // namespace

class TDevToolsChannel::FrontEndPage : public QWebEnginePage {
public:
    FrontEndPage(QWebEngineProfile* profile, TDevToolsChannel& owner) : QWebEnginePage(profile), owner_(owner) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override
    {
        GuardedTick("Lumivane: DevTools reply failed: ", [&] { owner_.FrontEndMessage(message); });
    }

private:
    TDevToolsChannel& owner_;
};

TDevToolsChannel::TDevToolsChannel(QWebEnginePage* inspected) : FInspected(inspected)
{
    // With no page to attach to, the channel starts out failed and SendRawMessage refuses every
    // command.
    if (!inspected) {
        FFailed = true;
        return;
    }
    FFrontEnd = std::make_unique<FrontEndPage>(inspected->profile(), *this);
    // The front end loads itself once attached; the helper goes in after that.
    // Failing calls the waiting replies, which may raise: nothing leaves the slot or the timer.
    connect(FFrontEnd.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        GuardedTick("Lumivane: DevTools front end failed: ", [&] { FrontEndLoaded(ok); });
    });
    inspected->setDevToolsPage(FFrontEnd.get());
    // `this` as context drops the timer with the channel; the flags make it do nothing once the
    // start has been decided.
    QTimer::singleShot(StartTimeoutMs, this, [this] {
        GuardedTick("Lumivane: DevTools front end failed: ", [&] {
            if (!FReady && !FFailed)
                Fail("the DevTools front end did not start");
        });
    });
}

TDevToolsChannel::~TDevToolsChannel()
{
    // Detaches the front end before destroying it, but only if it is still the one attached.
    // FInspected is null when the page was deleted first.
    if (FInspected && FFrontEnd && FInspected->devToolsPage() == FFrontEnd.get())
        FInspected->setDevToolsPage(nullptr);
    FFrontEnd.reset();
}

void TDevToolsChannel::FrontEndLoaded(bool ok)
{
    // Loading can finish more than once; a channel already decided does not get the helper again.
    if (FReady || FFailed || !FFrontEnd)
        return;
    if (!ok) {
        Fail("the DevTools front end did not load");
        return;
    }
    FFrontEnd->runJavaScript(QString::fromUtf8(kHelper));
}

void TDevToolsChannel::FrontEndMessage(const QString& text)
{
    if (text == kReady) {
        if (FReady || FFailed)
            return;
        FReady = true;
        std::vector<TQueued> queued;
        // Emptied before sending, then sent in the order given. Ids start at 1, so two waiting
        // commands get 1 and 2.
        queued.swap(FQueue);
        for (TQueued& q : queued) {
            const int id = ++FNextId;
            FWaiting[id] = std::move(q.reply);
            Dispatch(id, q.method, q.params);
        }
        return;
    }
    if (text.startsWith(kFailed)) {
        Fail(text.mid(kFailed.size()).toStdString());
        return;
    }
    if (!text.startsWith(kReply))
        return;
    const QJsonObject o = QJsonDocument::fromJson(text.mid(kReply.size()).toUtf8()).object();
    // A missing or non-numeric id becomes -1, which is never handed out, so such a line is
    // ignored.
    const auto it = FWaiting.find(o.value(QStringLiteral("id")).toInt(-1));
    if (it == FWaiting.end())
        return;
    // Taken out of the map before it is called: the reply may send another command and so change
    // FWaiting, and a second line with the same id finds nothing.
    TReply reply = std::move(it->second);
    FWaiting.erase(it);
    const QJsonValue error = o.value(QStringLiteral("error"));
    if (reply)
        reply(error.isNull() || error.isUndefined(), error.toString().toStdString());
}

void TDevToolsChannel::Fail(const std::string& why)
{
    if (FFailed)
        return;
    // Set before the replies run, so a command sent from within one is refused at once and not
    // queued.
    FFailed = true;
    WriteDiagnostic("Lumivane: DevTools channel unavailable: " + why);
    // Collected in a list of its own, because a reply may call back into the channel while the
    // loop runs.
    std::vector<TReply> pending;
    for (TQueued& q : FQueue)
        pending.push_back(std::move(q.reply));
    for (auto& [id, r] : FWaiting)
        pending.push_back(std::move(r));
    FQueue.clear();
    FWaiting.clear();
    for (TReply& r : pending)
        if (r)
            r(false, why);
}

void TDevToolsChannel::Dispatch(int localId, const std::string& method, const std::string& paramsJson)
{
    // The arguments travel as one JSON array, so no text is ever spliced into the script.
    const QJsonDocument params = QJsonDocument::fromJson(QByteArray::fromStdString(paramsJson));
    // Id 3 with method "Page.enable" and no parameters becomes
    // window.__lumivaneSend.apply(null,[3,"Page.enable",{}]); and apply spreads the array over the
    // helper's three arguments.
    const QJsonArray args{localId, QString::fromStdString(method), params.object()};
    const QString call = QStringLiteral("window.__lumivaneSend.apply(null,%1);")
                             .arg(QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
    FFrontEnd->runJavaScript(call);
}

void TDevToolsChannel::SendRawMessage(const std::string& message, TReply reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(message));
    const QJsonObject o = doc.object();
    const QString method = o.value(QStringLiteral("method")).toString();
    // A refused command is answered before this method returns, so callers must be ready for
    // `reply` to run inside the call.
    if (!doc.isObject() || method.isEmpty() || FFailed || !FFrontEnd) {
        if (reply)
            reply(false, FFailed ? "the DevTools channel failed" : "not a protocol command");
        return;
    }
    // The message's own id is not used; local ids keep commands from different callers apart.
    const QJsonObject params = o.value(QStringLiteral("params")).toObject();
    TQueued q{method.toStdString(), QJsonDocument(params).toJson(QJsonDocument::Compact).toStdString(),
              std::move(reply)};
    if (!FReady) {
        FQueue.push_back(std::move(q));
        return;
    }
    const int id = ++FNextId;
    FWaiting[id] = std::move(q.reply);
    Dispatch(id, q.method, q.params);
}
