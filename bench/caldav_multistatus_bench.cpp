// Reading a 32 MiB multistatus of 10,000 responses into TCalDAVResource records, against
// libxml2's plain parse of the same bytes into a document (the floor any DOM reader pays).
//   build/bench/caldav_multistatus_bench --benchmark_min_time=2
#include "uCalDAV.h"
#include "uCurlRuntime.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <string>

namespace {

// Built by the first benchmark that asks and shared by the others, so all three read identical
// bytes.
const std::string& Document()
{
    static const std::string xml = [] {
        constexpr int responses = 10000;
        constexpr size_t target = 32u * 1024 * 1024 - 64 * 1024;
        // Integer division: 33,488,896 / 10,000 gives 3,348 bytes for each response.
        const size_t perResponse = target / responses;
        std::string out = R"(<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)";
        for (int i = 0; i < responses; ++i) {
            std::string head = "<d:response><d:href>/alice/work/event-" + std::to_string(i) +
                               ".ics</d:href><d:propstat><d:prop><d:getetag>\"etag-" + std::to_string(i) +
                               "\"</d:getetag><c:calendar-data>";
            const std::string tail = "</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
            // The ampersand is escaped because this text sits inside XML; a parser hands back
            // "Meeting & notes".
            std::string ical = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + std::to_string(i) +
                               "@bench\r\nDTSTART:20260105T090000Z\r\nSUMMARY:Meeting &amp; notes\r\nDESCRIPTION:";
            const std::string end = "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
            // Filler goes in as whole 57-byte sentences until the response reaches its share, so
            // each one ends up between 3,348 and 3,404 bytes long.
            while (head.size() + ical.size() + end.size() + tail.size() < perResponse)
                ical += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
            out += head + ical + end + tail;
        }
        out += "</d:multistatus>";
        return out;
    }();
    return xml;
}

void Resources(benchmark::State& state)
{
    // Fetched before the loop so that building the text is not timed.
    const std::string& xml = Document();
    for (auto _ : state) {
        // The records are destroyed at the end of each iteration, so freeing them is part of the
        // measured time, as it is in the two libxml2 loops.
        TCalDAVResources r = TCalDAVClient::Resources(xml);
        benchmark::DoNotOptimize(r.data());
        // Must match the number of responses Document() writes; a reader that drops some would
        // otherwise look fast.
        if (r.size() != 10000)
            state.SkipWithError("wrong count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// libxml2's one-call reader needs XML_PARSE_HUGE for a document of this size.
void PlainLibxml2Parse(benchmark::State& state)
{
    const std::string& xml = Document();
    for (auto _ : state) {
        xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA |
                                        XML_PARSE_HUGE);
        benchmark::DoNotOptimize(doc);
        if (!doc)
            state.SkipWithError("libxml2 refused the document");
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// The same document fed to libxml2's push parser in 64 KiB pieces, building the document only.
void PlainLibxml2PushParse(benchmark::State& state)
{
    const std::string& xml = Document();
    for (auto _ : state) {
        // With no SAX handler given, libxml2 uses its default one, which builds the tree in
        // ctxt->myDoc. No first bytes are passed, so the options below are set before any parsing.
        xmlParserCtxt* ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
        constexpr size_t piece = 1 << 16;
        for (size_t at = 0; at < xml.size(); at += piece) {
            const size_t n = std::min(piece, xml.size() - at);
            // The last argument is true only for the piece that reaches the end of the text, which
            // tells the parser to finish the document.
            xmlParseChunk(ctxt, xml.data() + at, static_cast<int>(n), at + n >= xml.size());
        }
        // The results of the single chunks are not looked at; the context shows at the end whether
        // the whole parse succeeded.
        if (!ctxt->myDoc || !ctxt->wellFormed)
            state.SkipWithError("libxml2 refused the document");
        // Freeing the context does not free its document, so the document goes first, while the
        // pointer to it can still be read.
        xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

BENCHMARK(Resources)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibxml2Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibxml2PushParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Lives until main returns, so it spans every benchmark run.
    const TConnectorLibraries libraries;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
