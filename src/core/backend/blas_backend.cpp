/*
 * Decides which BLAS library the process uses and how many threads each product gets.
 * choose_blas_backend tries the TARNIX_BACKEND override first. It then searches candidate paths
 * for the CPU vendor's library, then OpenBLAS paths, and ends at RustParallel, sending notices
 * through the probe. select_blas_backend runs this once with the real environment and file system.
 * blas_thread_count adjusts a per-library base count for cores, vendor and hyperthreading, and
 * ThreadEnvGroups writes the matching variables at most once per group.
 */
#include "core/backend/blas_backend.h"

#include <algorithm>
#include <cmath>

#include "core/platform/system.h"
#include "core/runtime/settings.h"

namespace tarnix {
namespace {

// Fixed install locations, searched in this order after any AOCL_ROOT candidate.
constexpr const char* kAmdLibraries[] = {
    "/opt/aocl/lib/libblis-mt.so",   "/opt/amd/aocl/aocl-linux-gcc/lib/libblis-mt.so",
    "/usr/lib/x86_64-linux-gnu/libblis-mt.so", "/usr/local/lib/libblis-mt.so",
    "/usr/lib/libblis.so",
};

constexpr const char* kMklRootLibraries[] = {"lib/intel64/libmkl_rt.so", "lib/libmkl_rt.so", "lib/libmkl_rt.dylib"};

// Joined below VIRTUAL_ENV and then below CONDA_PREFIX.
constexpr const char* kMklPrefixLibraries[] = {
    "lib/libmkl_rt.so",
    "lib/libmkl_rt.so.2",
    "lib/libmkl_rt.so.1",
    "lib/libmkl_core.so",
    "lib/python3.12/site-packages/mkl/lib/libmkl_rt.so",
    "lib/python3.11/site-packages/mkl/lib/libmkl_rt.so",
    "lib/python3.10/site-packages/mkl/lib/libmkl_rt.so",
};

constexpr const char* kMklLibraries[] = {
    "/opt/intel/oneapi/mkl/latest/lib/intel64/libmkl_rt.so",
    "/opt/intel/mkl/lib/intel64/libmkl_rt.so",
    "/usr/lib/x86_64-linux-gnu/libmkl_rt.so",
    "/usr/lib/x86_64-linux-gnu/libmkl_rt.so.2",
    "/usr/local/lib/libmkl_rt.so",
    "/opt/intel/oneapi/mkl/latest/lib/libmkl_rt.dylib",
    "/usr/local/lib/libmkl_rt.dylib",
};

// Searched after OPENBLAS_PATH, whose value is taken as a full file path rather than a directory.
constexpr const char* kOpenBlasLibraries[] = {
    "/usr/lib/x86_64-linux-gnu/libopenblas.so.0",
    "/usr/lib/x86_64-linux-gnu/libopenblas.so",
    "/usr/lib/aarch64-linux-gnu/libopenblas.so.0",
    "/usr/lib/aarch64-linux-gnu/libopenblas.so",
    "/usr/lib/libopenblas.so",
    "/usr/local/lib/libopenblas.so",
    "/opt/homebrew/lib/libopenblas.dylib",
    "/usr/local/lib/libopenblas.dylib",
    "/opt/conda/lib/libopenblas.so",
};

constexpr const char* kAoclDownloadPage = "https://www.amd.com/en/developer/aocl.html";

struct OverrideWord {
  std::string_view word;
  BlasBackend backend;
};

// Each word must match the whole trimmed, ASCII-lower-cased value, so " MKL " selects MKL but
// "mkl2" does not.
constexpr OverrideWord kOverrideWords[] = {
    {"mkl", BlasBackend::MKL},           {"intel", BlasBackend::MKL},
    {"intel-mkl", BlasBackend::MKL},     {"amd", BlasBackend::AOCL},
    {"aocl", BlasBackend::AOCL},         {"blis", BlasBackend::AOCL},
    {"apple", BlasBackend::Accelerate},  {"veclib", BlasBackend::Accelerate},
    {"accelerate", BlasBackend::Accelerate}, {"blas", BlasBackend::OpenBLAS},
    {"openblas", BlasBackend::OpenBLAS}, {"open-blas", BlasBackend::OpenBLAS},
    {"rust", BlasBackend::RustParallel}, {"pure-rust", BlasBackend::RustParallel},
    {"rustparallel", BlasBackend::RustParallel},
};

// A variable's value when it is set and valid text.
std::optional<std::string> env_text(const BlasProbe& probe, const char* name) {
  auto value = probe.env(name);
  // Set but invalid text is treated as unset, so callers only ever see valid text.
  if (value && !settings::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

template <std::size_t N>
void append_all(std::vector<std::string>& out, const char* const (&paths)[N]) {
  out.insert(out.end(), std::begin(paths), std::end(paths));
}

template <std::size_t N>
void append_below(std::vector<std::string>& out, const std::optional<std::string>& root,
                  const char* const (&paths)[N]) {
  // An unset root adds nothing; otherwise paths are joined with one slash, so root "/x" and
  // "lib/libmkl_rt.so" give "/x/lib/libmkl_rt.so".
  if (!root) return;
  for (const char* path : paths) out.push_back(*root + "/" + path);
}

std::optional<BlasBackend> override_choice(const BlasProbe& probe) {
  const auto value = env_text(probe, "TARNIX_BACKEND");
  if (!value) return std::nullopt;
  const std::string_view trimmed = settings::trim_white_space(*value);
  const std::string lowered = settings::lower_for_ascii_match(trimmed);
  for (const OverrideWord& entry : kOverrideWords) {
    if (lowered == entry.word) {
      probe.notice("[tarnix] TARNIX_BACKEND override \u2192 " + std::string(blas_display_name(entry.backend)) + "\n");
      return entry.backend;
    }
  }
  // An unknown word is announced and auto-detection continues; an unset or invalid variable passes
  // silently.
  probe.notice("[tarnix] Unknown TARNIX_BACKEND='" + std::string(trimmed) + "'; using auto-detection.\n");
  return std::nullopt;
}

// The vendor's own library: the first candidate that exists, announced; none
// found: the install hint and the fall-back notice.
struct VendorLibrary {
  std::string_view cpu;      // "AMD", "Intel"
  BlasBackend backend;       // AOCL, MKL
  std::string_view how;      // "install from", "install with"
  std::string_view hint;     // the line under it
};

std::optional<BlasBackend> vendor_choice(const BlasProbe& probe, const VendorLibrary& library,
                                         const std::vector<std::string>& candidates) {
  const std::string cpu(library.cpu), name(blas_display_name(library.backend));
  // The first existing candidate wins, so environment-derived paths, placed first, take precedence
  // over the fixed lists.
  if (auto found = first_existing_path(candidates, probe.exists)) {
    probe.notice("[tarnix] " + cpu + " CPU + " + name + " found at " + *found + " \u2192 using " + name + "\n");
    return library.backend;
  }
  probe.notice("[tarnix] " + cpu + " CPU detected but " + name + " not found \u2014 " + std::string(library.how) +
               ":\n");
  probe.notice("         " + std::string(library.hint) + "\n");
  // Returning nothing lets choose_blas_backend go on to the OpenBLAS search.
  probe.notice("[tarnix] Falling back to OpenBLAS for now.\n");
  return std::nullopt;
}

std::optional<BlasBackend> amd_choice(const BlasProbe& probe) {
  std::vector<std::string> candidates;
  if (auto root = env_text(probe, "AOCL_ROOT")) candidates.push_back(*root + "/lib/libblis-mt.so");
  append_all(candidates, kAmdLibraries);
  return vendor_choice(probe, {"AMD", BlasBackend::AOCL, "install from", kAoclDownloadPage}, candidates);
}

std::optional<BlasBackend> intel_choice(const BlasProbe& probe) {
  std::vector<std::string> candidates;
  // Search order: MKLROOT paths, LD_LIBRARY_PATH entries, VIRTUAL_ENV, CONDA_PREFIX, then the
  // fixed locations.
  append_below(candidates, env_text(probe, "MKLROOT"), kMklRootLibraries);
  if (auto paths = env_text(probe, "LD_LIBRARY_PATH")) {
    std::string_view rest = *paths;
    while (true) {
      const std::size_t colon = rest.find(':');
      // Each colon-separated entry becomes a candidate, so "/x:/y" yields /x/libmkl_rt.so and then
      // /y/libmkl_rt.so.
      candidates.push_back(std::string(rest.substr(0, colon)) + "/libmkl_rt.so");
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  append_below(candidates, env_text(probe, "VIRTUAL_ENV"), kMklPrefixLibraries);
  append_below(candidates, env_text(probe, "CONDA_PREFIX"), kMklPrefixLibraries);
  append_all(candidates, kMklLibraries);
  return vendor_choice(probe, {"Intel", BlasBackend::MKL, "install with", "pip install mkl  OR  apt install intel-mkl"},
                       candidates);
}

BlasBackend openblas_choice(const BlasProbe& probe) {
  std::vector<std::string> candidates;
  if (auto path = env_text(probe, "OPENBLAS_PATH")) candidates.push_back(*path);
  append_all(candidates, kOpenBlasLibraries);
  if (auto found = first_existing_path(candidates, probe.exists)) {
    probe.notice("[tarnix] OpenBLAS found at " + *found + " \u2192 using OpenBLAS\n");
    return BlasBackend::OpenBLAS;
  }
  // Reached only when no OpenBLAS file exists, so the pure parallel path is chosen and install
  // advice is printed.
  probe.notice("[tarnix] No BLAS library found \u2014 using pure-Rust fallback.\n");
  probe.notice("         Install OpenBLAS for better performance:\n");
  probe.notice("         Ubuntu: sudo apt install libopenblas-dev\n");
  return BlasBackend::RustParallel;
}

// round(0.75 * t), halves away from zero, at least 1.
std::uint64_t three_quarters(std::uint64_t t) {
  // Example: t = 6 gives round(4.5) = 5.
  return std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(static_cast<double>(t) * 0.75)), 1);
}

std::uint64_t base_thread_count(std::uint64_t s, BlasBackend kind, const ThreadFacts& facts) {
  const std::uint64_t c = facts.physical_cores;
  // half is at least 1, so a single-core machine still gets a thread at middle sizes.
  const std::uint64_t half = std::max<std::uint64_t>(c / 2, 1);
  switch (kind) {
    case BlasBackend::MKL:
    case BlasBackend::AOCL:
      // One thread below 256, half the cores up to 1023, all cores from 1024; with 8 cores, s =
      // 512 gives 4.
      return s < 256 ? 1 : s <= 1023 ? half : c;
    case BlasBackend::Accelerate:
      // Accelerate always gets 1 thread here, and its library group is never written.
      return 1;
    case BlasBackend::OpenBLAS:
      if (s < 1024) return 1;
      if (s < 2048) return half;
      // Steps at 1024 and 2048; from 4096 with hyperthreading it uses logical cores, so 8 physical
      // and 16 logical at s = 4096 give 16.
      return (s >= 4096 && facts.hyperthreading) ? facts.logical_cores : c;
    case BlasBackend::RustParallel:
      // 1 below 256, at most 2 below 512, half below 2048, all cores from 2048.
      return s < 256 ? 1 : s < 512 ? std::min<std::uint64_t>(c, 2) : s < 2048 ? half : c;
  }
  return 1;
}

}  // namespace

std::string_view blas_display_name(BlasBackend backend) {
  switch (backend) {
    case BlasBackend::MKL: return "MKL";
    case BlasBackend::AOCL: return "AOCL";
    case BlasBackend::Accelerate: return "Accelerate";
    case BlasBackend::OpenBLAS: return "OpenBLAS";
    // RustParallel and any out-of-range value fall through to "RustParallel".
    case BlasBackend::RustParallel: break;
  }
  return "RustParallel";
}

std::optional<std::string> first_existing_path(const std::vector<std::string>& paths,
                                               const std::function<bool(const std::string&)>& exists) {
  for (const std::string& path : paths) {
    // exists is called in order and stops at the first true, so later paths are never queried.
    if (exists(path)) return path;
  }
  return std::nullopt;
}

BlasBackend choose_blas_backend(const BlasProbe& probe) {
  // A recognised override skips the vendor notice and the whole file search.
  if (auto chosen = override_choice(probe)) return *chosen;
  probe.notice("[tarnix] CPU vendor detected: " + std::string(vendor_display_name(probe.vendor)) + "\n");
  std::optional<BlasBackend> chosen;
  // Only AMD and Intel vendors get a vendor search; Apple and Unknown go straight to OpenBLAS, so
  // Accelerate is reachable only through the override.
  if (probe.vendor == CpuVendor::Amd) chosen = amd_choice(probe);
  if (probe.vendor == CpuVendor::Intel) chosen = intel_choice(probe);
  return chosen ? *chosen : openblas_choice(probe);
}

BlasBackend select_blas_backend() {
  // The function-local static runs the choice and prints its notices once, even under concurrent
  // first calls; later calls return the stored value.
  static const BlasBackend chosen = choose_blas_backend(BlasProbe{
      cpu_info().vendor,
      [](const char* name) { return settings::read_env(name); },
      [](const std::string& path) { return platform::path_exists(path); },
      [](std::string_view line) { platform::write_stderr(line); },
  });
  return chosen;
}

std::uint64_t blas_thread_count(std::uint64_t s, BlasBackend kind, const ThreadFacts& facts) {
  const std::uint64_t c = facts.physical_cores;
  const std::uint64_t base = base_thread_count(s, kind, facts);
  // Below 3 physical cores the base is capped at the core count: OpenBLAS at s = 4096 with 2
  // physical and 4 logical cores gives base 4, capped to 2.
  std::uint64_t t = c < 3 ? std::min(c, base) : base;
  // MKL on Intel gets at least half the cores and never more than all of them; with 8 cores and s
  // = 100, t rises from 1 to 4.
  if (kind == BlasBackend::MKL && facts.vendor == CpuVendor::Intel) t = std::min(std::max(c / 2, t), c);
  if (kind == BlasBackend::OpenBLAS) {
    // OpenBLAS on AMD with 3 or more threads gets three quarters, so 16 becomes 12. Otherwise,
    // below 2048 with hyperthreading, t is held to the physical cores.
    if (facts.vendor == CpuVendor::Amd && t >= 3) {
      t = three_quarters(t);
    } else if (s < 2048 && facts.hyperthreading) {
      t = std::min(c, t);
    }
  }
  // Keeps at least 1 thread even when physical_cores is 0.
  return std::max<std::uint64_t>(t, 1);
}

std::uint64_t blas_thread_count(std::uint64_t s, BlasBackend kind) {
  const CpuInfo& info = cpu_info();
  ThreadFacts facts;
  facts.physical_cores = physical_core_count();
  facts.logical_cores = platform::logical_processor_count();
  facts.hyperthreading = info.hyperthreading;
  facts.vendor = info.vendor;
  return blas_thread_count(s, kind, facts);
}

void ThreadEnvGroups::write_group(Group group, const std::string& count) {
  // One once_flag per group means the first call to reach a group writes it; a later call with a
  // different count leaves it unchanged.
  std::call_once(written_[group], [&] {
    switch (group) {
      case Omp:
        set_if_unset_("OMP_NUM_THREADS", count);
        break;
      case Mkl:
        set_if_unset_("MKL_NUM_THREADS", count);
        // Besides the count, MKL also gets dynamic threading turned off and its threading layer
        // fixed.
        set_if_unset_("MKL_DYNAMIC", "FALSE");
        set_if_unset_("MKL_THREADING_LAYER", "INTEL");
        break;
      case Aocl:
        set_if_unset_("BLIS_NUM_THREADS", count);
        break;
      case OpenBlas:
        set_if_unset_("OPENBLAS_NUM_THREADS", count);
        set_if_unset_("OPENBLAS_VERBOSE", "0");
        break;
      case Rayon:
        set_if_unset_("RAYON_NUM_THREADS", count);
        break;
      case kGroups:
        break;
    }
  });
}

void ThreadEnvGroups::write(BlasBackend kind, std::uint64_t count) {
  const std::string text = std::to_string(count);
  // OMP_NUM_THREADS is written first for every library; for Accelerate it is the only group
  // written.
  write_group(Omp, text);
  switch (kind) {
    case BlasBackend::MKL: return write_group(Mkl, text);
    case BlasBackend::AOCL: return write_group(Aocl, text);
    case BlasBackend::OpenBLAS: return write_group(OpenBlas, text);
    case BlasBackend::RustParallel: return write_group(Rayon, text);
    case BlasBackend::Accelerate: return;
  }
}

void set_blas_thread_env(BlasBackend kind, std::uint64_t count) {
  // Allocated once and never freed, so its once flags last for the whole process.
  static ThreadEnvGroups* groups = new ThreadEnvGroups(settings::set_env_var_if_unset);  // never torn down
  groups->write(kind, count);
}

MathBackendInfo math_backend_info() {
  const BlasBackend backend = select_blas_backend();
  const CpuInfo& info = cpu_info();
  // threads applies the rule at s = 2048 for the chosen library, while physical_cores comes from
  // query_physical_core_count rather than physical_core_count.
  return MathBackendInfo{
      backend,
      info.vendor,
      blas_thread_count(2048, backend),
      info.hyperthreading,
      info.brand,
      query_physical_core_count(),
      platform::logical_processor_count(),
  };
}

}  // namespace tarnix
