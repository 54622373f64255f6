#pragma once
// Rules for a page's camera and microphone requests: which requests may be asked at all, the
// origin shown to the user, whether the page that asked is still the same page, and the texts of
// the prompt. Pure functions over UTF-8 texts.
#include <cstdint>
#include <string>

// Bit values of a request and of the capture state.
inline constexpr std::uint32_t MediaMicrophone = 1;
inline constexpr std::uint32_t MediaCamera = 2;

// True for the microphone, the camera or both (1, 2, 3); screen capture and anything else is
// never asked.
bool ValidMediaRequest(std::uint32_t Requested);

// "microphone", "camera", "camera and microphone"; empty for anything else.
std::string MediaRequestDescription(std::uint32_t Requested);

// The origin ("scheme://host[:port]") of an address that may ask, or empty: the address must be
// an http(s) address the custom-service rules accept unchanged, at most 4,096 bytes, with an
// origin of at most 512 bytes; plain http only on the machine itself (localhost, 127.0.0.1, ::1).
std::string MediaOrigin(const std::string& URL);

// True only while the view is not closing, the browser and frame still exist, no main-frame
// navigation happened since the request (same generation) and both addresses are unchanged.
bool MediaRequestStillValid(bool WasClosing, bool BrowserValid, bool FrameValid, std::int32_t AskedGeneration,
                            std::int32_t CurrentGeneration, const std::string& AskedFrameURL,
                            const std::string& CurrentFrameURL, const std::string& AskedTopURL,
                            const std::string& CurrentTopURL);

// The texts of the permission prompt.
struct TMediaPromptText {
    std::string Caption;     // "Camera and microphone access"
    std::string Heading;     // "Allow access to your camera?"
    std::string Service;     // "Service: " + name
    std::string Site;        // "Requesting site: " + origin
    std::string Embedding;   // where the request comes from
};

// Empty heading (nothing to ask) when `Requested` has no description.
TMediaPromptText MediaPromptText(std::uint32_t Requested, const std::string& ServiceName, const std::string& Origin,
                                 const std::string& TopURL);
