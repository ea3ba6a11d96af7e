// The full audit of the vector math functions: every one of the 2^32 floats
// through every single-precision function of one operand, on every path this
// processor has; sampled pairs for the functions of two operands and sampled
// doubles for the double-precision functions. Run by `make audit`; prints one
// line per function and exits 1 when any function has a fault.
//
//   vector_math_audit [--threads T] [--step S] [name ...]
//
// --step S checks every S-th bit pattern only; names pick functions.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audit/vector_math_check.h"

namespace tarnix::audit {
namespace {

// All 2^32 float bit patterns, split into 2^22-pattern chunks: 1024 chunks in all.
constexpr std::uint64_t kAllFloats = std::uint64_t{1} << 32;
constexpr std::uint64_t kChunk = std::uint64_t{1} << 22;

template <typename Work>
Findings in_parallel(unsigned threads, std::uint64_t chunks, Work work) {
  std::atomic<std::uint64_t> next{0};
  std::mutex lock;
  Findings total;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      Findings mine;
      // The atomic counter gives each chunk to exactly one thread, and a thread stops once the
      // counter passes `chunks`. Findings are merged locally, so the lock is taken once per
      // thread.
      for (std::uint64_t c = next++; c < chunks; c = next++) mine.merge(work(c));
      std::lock_guard<std::mutex> hold(lock);
      total.merge(mine);
    });
  }
  for (auto& t : pool) t.join();
  return total;
}

void print(const char* name, const char* domain, const Findings& f, double seconds) {
  std::printf("%-6s %-22s %12llu inputs  max %.3f ulp (at %.9g)  >1ulp %llu  special %llu  paths %llu  %s  %.0fs\n",
              name, domain, static_cast<unsigned long long>(f.checked), f.max_ulp, f.max_ulp_at,
              static_cast<unsigned long long>(f.beyond_one_ulp), static_cast<unsigned long long>(f.special_mismatch),
              static_cast<unsigned long long>(f.path_mismatch), f.clean() ? "ok" : "FAULT", seconds);
  for (const auto& e : f.examples) std::printf("         %s\n", e.c_str());
  std::fflush(stdout);
}

// Wall-clock seconds elapsed since start, for the timing column.
double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pairs: arbitrary bit patterns, and ordinary values of several scales.
void pair_chunk(std::uint64_t c, std::vector<float>& a, std::vector<float>& b) {
  // Seeded from the chunk number, so a chunk draws the same pairs on every run whatever thread
  // takes it.
  std::mt19937_64 rng(c * 7919 + 1);
  const std::size_t n = kChunk / 4;
  a.resize(n);
  b.resize(n);
  std::uniform_real_distribution<float> wide(-100.0f, 100.0f), base(0.0f, 4.0f), expo(-60.0f, 60.0f);
  for (std::size_t i = 0; i < n; ++i) {
    // The pairs cycle through three kinds: raw bit patterns (NaN, infinities and subnormals
    // included), both operands in [−100, 100), and a first operand in [0, 4) with a second in
    // [−60, 60).
    switch (i % 3) {
      case 0:
        a[i] = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        b[i] = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        break;
      case 1:
        a[i] = wide(rng);
        b[i] = wide(rng);
        break;
      default:
        a[i] = base(rng);
        b[i] = expo(rng);
        break;
    }
  }
}

}  // namespace
}  // namespace tarnix::audit

int main(int argc, char** argv) {
  using namespace tarnix::audit;
  unsigned threads = 3;
  std::uint64_t step = 1;
  std::vector<std::string> names;
  // Any argument not taken as an option becomes a function name, including "--threads" or "--step"
  // given last with no value.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--step") == 0 && i + 1 < argc) {
      step = std::strtoull(argv[++i], nullptr, 10);
    } else {
      names.emplace_back(argv[i]);
    }
  }
  // A zero or unparsable count becomes 1, so at least one thread runs and the step always
  // advances.
  if (threads == 0) threads = 1;
  if (step == 0) step = 1;
  // With no names every function is selected; otherwise only exact name matches are.
  const auto wanted = [&](const char* name) {
    if (names.empty()) return true;
    for (const auto& n : names) {
      if (n == name) return true;
    }
    return false;
  };

  const auto paths = available_paths();
  std::printf("paths:");
  for (const auto& p : paths) std::printf(" %s", tarnix::vmath::path_name(p.first));
  std::printf(" (the first is this process's); %u threads, every %llu-th float\n", threads,
              static_cast<unsigned long long>(step));

  bool clean = true;
  const std::uint64_t chunks = kAllFloats / kChunk;
  for (const auto& f : unary_f32_functions()) {
    if (!wanted(f.name)) continue;
    const auto start = std::chrono::steady_clock::now();
    const Findings found = in_parallel(threads, chunks, [&](std::uint64_t c) {
      const std::vector<float> x = bit_patterns(c * kChunk, (c + 1) * kChunk, step);
      return check_unary(f, paths, x.data(), x.size());
    });
    print(f.name, step == 1 ? "all floats" : "every step-th float", found, since(start));
    clean = clean && found.clean();
  }
  for (const auto& f : binary_f32_functions()) {
    if (!wanted(f.name)) continue;
    const auto start = std::chrono::steady_clock::now();
    // 64/step chunks of 2^20 pairs each, at least one chunk: step 1 checks 2^26 pairs, and step
    // 100 still checks one chunk.
    const Findings found = in_parallel(threads, std::max<std::uint64_t>(1, 64 / step), [&](std::uint64_t c) {
      std::vector<float> a, b;
      pair_chunk(c, a, b);
      return check_binary(f, paths, a.data(), b.data(), a.size());
    });
    print(f.name, "sampled pairs", found, since(start));
    clean = clean && found.clean();
  }
  for (const auto& f : unary_f64_functions()) {
    if (!wanted(f.name)) continue;
    const auto start = std::chrono::steady_clock::now();
    const Findings found = in_parallel(threads, std::max<std::uint64_t>(1, 64 / step), [&](std::uint64_t c) {
      // Each chunk samples 2^20 doubles.
      const std::vector<double> x = sample_doubles(c, kChunk / 4);
      return check_unary_f64(f, paths, x.data(), x.size());
    });
    print(f.name, "sampled doubles", found, since(start));
    clean = clean && found.clean();
  }
  std::printf(clean ? "audit clean\n" : "audit found faults\n");
  return clean ? 0 : 1;
}
