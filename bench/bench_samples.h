#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zarv::bench {

/// Milliseconds of one step, collected over the runs of a benchmark, with the percentiles
/// put into the benchmark's counters.
class Samples {
public:
    void add(double ms) { m_ms.push_back(ms); }
    double percentile(double p) const
    {
        if (m_ms.empty())
            return 0;
        std::vector<double> sorted = m_ms;
        std::sort(sorted.begin(), sorted.end());
        const auto at = std::min(sorted.size() - 1, std::size_t(p / 100.0 * double(sorted.size() - 1) + 0.5));
        return sorted[at];
    }
    /// `<prefix>p50_ms`, `<prefix>p99_ms` and `<prefix>max_ms`.
    void report(benchmark::State& state, const std::string& prefix = {}) const
    {
        state.counters[prefix + "p50_ms"] = percentile(50);
        state.counters[prefix + "p99_ms"] = percentile(99);
        state.counters[prefix + "max_ms"] = m_ms.empty() ? 0 : *std::max_element(m_ms.begin(), m_ms.end());
    }

private:
    std::vector<double> m_ms;
};

} // namespace zarv::bench
