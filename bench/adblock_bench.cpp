// Ad-block lookups on both real filter lists: 100,000 request addresses, half under listed hosts
// and half not, checked by the rule object (sorted lists, one binary search per label) and by a
// plain hash set of the same hosts walked the same way. Run from the build folder:
//   ./bench/adblock_bench
#include "uAdBlock.h"
#include "uPaths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

struct Fixture {
    TAdBlockRules rules;
    std::unordered_set<std::string_view> blocked, allowed;   // views into the rule object's lists
    std::vector<std::string> urls;
    std::vector<std::string> hosts;

    Fixture()
    {
        rules.AddFile(AssetsPath("filters/easylist.txt"));
        rules.AddFile(AssetsPath("filters/easyprivacy.txt"));
        rules.FinishLoading();
        blocked.insert(rules.Blocked().begin(), rules.Blocked().end());
        allowed.insert(rules.Allowed().begin(), rules.Allowed().end());
        const auto& listed = rules.Blocked();
        if (listed.empty()) {
            std::fprintf(stderr, "adblock_bench: no filter lists under %s\n", AssetsPath("filters").c_str());
            return;
        }
        const char* const subdomains[] = {"", "cdn.", "static.img.", "a1.b2.c3."};
        for (size_t i = 0; i < 100000; ++i) {
            std::string host;
            if (i % 2 == 0)
                host = subdomains[i / 2 % 4] + listed[(i * 7919) % listed.size()];
            else
                host = "img" + std::to_string(i % 1000) + ".news-site" + std::to_string(i % 7919) + ".example.org";
            urls.push_back("https://" + host + "/assets/" + std::to_string(i) + ".js?v=3");
            hosts.push_back(std::move(host));
        }
    }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

bool SetHasHostOrParent(const std::unordered_set<std::string_view>& set, std::string_view rest)
{
    while (!rest.empty()) {
        if (set.count(rest))
            return true;
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos)
            return false;
        rest.remove_prefix(dot + 1);
    }
    return false;
}

// Whole requests: address parsing, host shape test and both lookups.
void BM_RulesBlocksURL(benchmark::State& state)
{
    const Fixture& f = Data();
    for (auto _ : state) {
        int n = 0;
        for (const std::string& u : f.urls)
            n += f.rules.BlocksURL(u) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.urls.size()));
}

void BM_HashSetBlocksURL(benchmark::State& state)
{
    const Fixture& f = Data();
    for (auto _ : state) {
        int n = 0;
        for (const std::string& u : f.urls) {
            const std::string host = AdBlockHostOf(u);
            if (PlainDomain(host) && SetHasHostOrParent(f.blocked, host) && !SetHasHostOrParent(f.allowed, host))
                ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.urls.size()));
}

// The lookups alone, on hosts already taken out of their addresses.
void BM_RulesHostLookups(benchmark::State& state)
{
    const Fixture& f = Data();
    for (auto _ : state) {
        int n = 0;
        for (const std::string& h : f.hosts)
            n += f.rules.BlocksHost(h) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.hosts.size()));
}

void BM_HashSetHostLookups(benchmark::State& state)
{
    const Fixture& f = Data();
    for (auto _ : state) {
        int n = 0;
        for (const std::string& h : f.hosts)
            n += SetHasHostOrParent(f.blocked, h) && !SetHasHostOrParent(f.allowed, h) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.hosts.size()));
}

// Loading both lists as the start-up does, against reading the same lines into a hash set of
// hosts (the work without the sorted index).
void BM_RulesLoad(benchmark::State& state)
{
    for (auto _ : state) {
        TAdBlockRules rules;
        rules.AddFile(AssetsPath("filters/easylist.txt"));
        rules.AddFile(AssetsPath("filters/easyprivacy.txt"));
        rules.FinishLoading();
        benchmark::DoNotOptimize(rules.RuleCount());
    }
}

void BM_HashSetLoad(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_set<std::string> hosts;
        for (const char* file : {"filters/easylist.txt", "filters/easyprivacy.txt"}) {
            std::ifstream in(AssetsPath(file), std::ios::binary);
            for (std::string line; std::getline(in, line);)
                if (line.size() > 3 && line.compare(0, 2, "||") == 0 && line.back() == '^')
                    hosts.insert(line.substr(2, line.size() - 3));
        }
        benchmark::DoNotOptimize(hosts.size());
    }
}

BENCHMARK(BM_RulesLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashSetLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesBlocksURL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashSetBlocksURL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RulesHostLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashSetHostLookups)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
