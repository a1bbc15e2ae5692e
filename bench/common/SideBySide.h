// Ours beside its peers on one input, timed in short alternating rounds.
//
// On a shared machine the load swings from one second to the next, so two
// figures measured a few seconds apart compare the load as much as the code.
// Here every contender runs in every round, one after another, so that a
// swing falls on all of them alike; each round yields each contender's time
// per run. Each round takes the contenders in an order of its own, shuffled
// from a fixed seed: in a fixed cycle each would always follow the same one,
// and find the caches and the branch predictor as that one left them. Reported,
// as counters of one benchmark iteration (its time is that of all the rounds):
//   <name>_MB/s   each contender's speed at its median time per run
//   vs_<rival>    the median over the rounds of that round's ratio of the
//                 rival's time to ours: above 1, ours is faster
//   vs_faster     the same against the faster rival of each round
//   ahead         the rounds in which ours beat the faster rival
//   rounds        the number of rounds
// The first contender is ours; rivals are the peers the goal names.
//
// Each turn's first run finds the caches as the previous contender left
// them and costs more than the runs after it; a turn's time per run spreads
// that cost over the turn's runs. With equal turns every contender takes the
// same number of runs per turn, so that each carries its cold first run in
// the same share: left to each contender's own speed, measured on a single
// run, two contenders of about the same speed may get 4 and 6 runs a turn
// by chance, which shifts their ratio by several percent from run to run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qs::bench {

struct Contender {
  std::string name;
  // One whole run; false when it failed.
  std::function<bool()> run;
  // Whether the output of the last run is right (checked after the first
  // run and after the last round, outside the timing).
  std::function<bool()> check;
  bool rival = false;
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(mid), v.end());
  return v[mid];
}

// Runs the rounds within about `budget_s` seconds (at least kMinRounds
// rounds) and reports as above. `bytes` is the output of one run.
inline void SideBySide(benchmark::State& state,
                       const std::vector<Contender>& cs, size_t bytes,
                       double budget_s = 3.0, bool equal_turns = false) {
  using Clock = std::chrono::steady_clock;
  constexpr int kMinRounds = 11, kMaxRounds = 201;
  // A contender's turn in a round: enough runs to last about this long, so
  // that the clock's cost and the switch between contenders stay small.
  constexpr double kTurnS = 0.002;
  const size_t n = cs.size();
  auto time_runs = [&](size_t i, int runs) {
    const auto start = Clock::now();
    for (int k = 0; k < runs; ++k) {
      if (!cs[i].run()) state.SkipWithError((cs[i].name + " failed").c_str());
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
  };
  // A first run of each (fresh memory faults in), checked, then one or
  // three that set how many runs a turn takes.
  std::vector<int> runs(n);
  std::vector<double> per_run_s(n);
  for (size_t i = 0; i < n; ++i) {
    time_runs(i, 1);
    if (cs[i].check && !cs[i].check())
      state.SkipWithError((cs[i].name + ": wrong output").c_str());
    if (equal_turns) {
      per_run_s[i] =
          Median({time_runs(i, 1), time_runs(i, 1), time_runs(i, 1)});
    } else {
      per_run_s[i] = time_runs(i, 1);
    }
  }
  const int common_runs =
      std::max(1, int(kTurnS / std::max(Median(per_run_s), 1e-9)));
  double round_s = 0;
  for (size_t i = 0; i < n; ++i) {
    runs[i] = equal_turns
                  ? common_runs
                  : std::max(1, int(kTurnS / std::max(per_run_s[i], 1e-9)));
    round_s += per_run_s[i] * runs[i];
  }
  for (auto _ : state) {
    int rounds = std::clamp(int(budget_s / std::max(round_s, 1e-9)), kMinRounds,
                            kMaxRounds) |
                 1;
    std::vector<std::vector<double>> per_run(n);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::mt19937 rng(1);
    for (int r = 0; r < rounds; ++r) {
      std::shuffle(order.begin(), order.end(), rng);
      for (size_t i : order) per_run[i].push_back(time_runs(i, runs[i]));
    }
    for (size_t i = 0; i < n; ++i) {
      if (cs[i].check && !cs[i].check())
        state.SkipWithError((cs[i].name + ": wrong output").c_str());
    }
    for (size_t i = 0; i < n; ++i) {
      state.counters[cs[i].name + "_MB/s"] =
          double(bytes) / Median(per_run[i]) / 1e6;
    }
    std::vector<double> vs_faster(static_cast<size_t>(rounds), 1e300);
    bool any_rival = false;
    for (size_t i = 1; i < n; ++i) {
      if (!cs[i].rival) continue;
      any_rival = true;
      std::vector<double> ratio(static_cast<size_t>(rounds));
      for (size_t r = 0; r < ratio.size(); ++r) {
        ratio[r] = per_run[i][r] / per_run[0][r];
        vs_faster[r] = std::min(vs_faster[r], ratio[r]);
      }
      state.counters["vs_" + cs[i].name] = Median(ratio);
    }
    if (any_rival) {
      state.counters["vs_faster"] = Median(vs_faster);
      state.counters["ahead"] =
          double(std::count_if(vs_faster.begin(), vs_faster.end(),
                               [](double v) { return v >= 1.0; }));
    }
    state.counters["rounds"] = rounds;
  }
}

// Registers a side-by-side benchmark. Its one iteration lasts longer than
// the benchmark library's least time, so the library runs it once.
inline void RegisterSideBySide(const std::string& name,
                               std::function<std::vector<Contender>()> make,
                               size_t bytes, double budget_s = 3.0,
                               bool equal_turns = false) {
  benchmark::RegisterBenchmark(name.c_str(), [make = std::move(make), bytes,
                                              budget_s, equal_turns](
                                                 benchmark::State& state) {
    SideBySide(state, make(), bytes, budget_s, equal_turns);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace qs::bench
