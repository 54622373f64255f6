/*
 * Turns a capture request into the pieces of a prompt: a description, the origin of the address,
 * and a test that the page that asked is still in place. Nothing is stored between calls.
 * MediaPromptText uses MediaRequestDescription for its heading and MediaOrigin for the embedding
 * page, and both answer with an empty string when they refuse.
 */
#include "uMediaPermissions.h"

#include "uCalendarText.h"
#include "uCustomService.h"

namespace {

constexpr std::size_t kMaxAddress = 4096;
constexpr std::size_t kMaxOrigin = 512;

bool OnThisMachine(const std::string& Host)
{
    return SameTextAscii(Host, "localhost") || Host == "127.0.0.1" || Host == "[::1]" || Host == "::1";
}

} // namespace

bool ValidMediaRequest(std::uint32_t Requested) { return Requested >= 1 && Requested <= 3; }

std::string MediaRequestDescription(std::uint32_t Requested)
{
    switch (Requested) {
    case 3: return "camera and microphone";
    case 2: return "camera";
    case 1: return "microphone";
    default: return {};
    }
}

std::string MediaOrigin(const std::string& URL)
{
    // The origin is cut from the text as given, so the address must already be in normal form; one
    // that the normalizer would rewrite is refused, not repaired.
    if (URL.empty() || URL.size() > kMaxAddress || NormalizeCustomServiceURL(URL) != URL)
        return {};
    const std::size_t sep = URL.find("://");
    if (sep == std::string::npos)
        return {};
    const std::size_t end = URL.find_first_of("/?#", sep + 3);
    const std::string origin = end == std::string::npos ? URL : URL.substr(0, end);
    if (origin.size() > kMaxOrigin)
        return {};
    std::string scheme, host;
    if (!CustomServiceSchemeAndHost(origin, scheme, host))
        return {};
    if (SameTextAscii(scheme, "http") && !OnThisMachine(host))
        return {};
    return origin;
}

bool MediaRequestStillValid(bool WasClosing, bool BrowserValid, bool FrameValid, std::int32_t AskedGeneration,
                            std::int32_t CurrentGeneration, const std::string& AskedFrameURL,
                            const std::string& CurrentFrameURL, const std::string& AskedTopURL,
                            const std::string& CurrentTopURL)
{
    // The generation catches a reload, which leaves both addresses equal.
    return !WasClosing && BrowserValid && FrameValid && AskedGeneration == CurrentGeneration &&
           AskedFrameURL == CurrentFrameURL && AskedTopURL == CurrentTopURL;
}

TMediaPromptText MediaPromptText(std::uint32_t Requested, const std::string& ServiceName, const std::string& Origin,
                                 const std::string& TopURL)
{
    TMediaPromptText t;
    t.Caption = "Camera and microphone access";
    const std::string what = MediaRequestDescription(Requested);
    // The caption is already set here, so callers must test the heading to learn that there is
    // nothing to ask.
    if (what.empty())
        return t;
    t.Heading = "Allow access to your " + what + "?";
    t.Service = "Service: " + (ServiceName.empty() ? std::string("Service") : ServiceName);
    t.Site = "Requesting site: " + Origin;
    // Origins are compared, not whole addresses, so a frame on another path of the same site is
    // not called embedded.
    const std::string top = MediaOrigin(TopURL);
    if (!top.empty() && !SameTextAscii(top, Origin))
        t.Embedding = "The request is embedded in " + top + ".";
    else
        t.Embedding = "This choice applies to this request.";
    return t;
}
