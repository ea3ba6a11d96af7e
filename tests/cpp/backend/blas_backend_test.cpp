/*
 * Tests the BLAS library choice and its thread settings. choose_blas_backend gets the CPU vendor
 * and three callbacks in a BlasProbe, for environment lookup, file existence and notice lines, so
 * FakeMachine feeds it a made-up environment and file set and records every path probed and every
 * notice. The cases cover the TARNIX_BACKEND override words, the vendor's MKL or AOCL search
 * before the OpenBLAS list, the fallback to RustParallel, blas_thread_count's rules, and
 * ThreadEnvGroups writing each group once.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/backend/blas_backend.h"

namespace tarnix {
namespace {

// The three notice lines that close a search finding no library, as in the AMD case below.
const std::string kNoOpenBlas[] = {
    "[tarnix] No BLAS library found \u2014 using pure-Rust fallback.\n",
    "         Install OpenBLAS for better performance:\n",
    "         Ubuntu: sudo apt install libopenblas-dev\n",
};

// A machine described by its environment and its existing files; records the
// notices and every path probed.
struct FakeMachine {
  CpuVendor vendor = CpuVendor::Unknown;
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  std::vector<std::string> notices;
  std::vector<std::string> probed;

  // Unset names give nullopt, unlike a name set to an empty string. The path is recorded before
  // answering, so probed lists every path tried in order, ending with the one found.
  BlasBackend choose() {
    return choose_blas_backend(BlasProbe{
        vendor,
        [this](const char* name) -> std::optional<std::string> {
          auto it = env.find(name);
          return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        [this](const std::string& path) {
          probed.push_back(path);
          return files.count(path) != 0;
        },
        [this](std::string_view line) { notices.emplace_back(line); },
    });
  }
};

struct OverrideCase {
  std::string name;
  std::string value;
  BlasBackend backend;
};

// Shown in the test's name.
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

class OverrideWords : public testing::TestWithParam<OverrideCase> {};

// A recognized word returns at once: no path is probed and the only notice names the backend
// chosen.
TEST_P(OverrideWords, ChooseWithoutProbing) {
  FakeMachine m;
  m.vendor = CpuVendor::Intel;
  m.env["TARNIX_BACKEND"] = GetParam().value;
  EXPECT_EQ(m.choose(), GetParam().backend);
  EXPECT_TRUE(m.probed.empty());
  ASSERT_EQ(m.notices.size(), 1u);
  EXPECT_EQ(m.notices[0],
            "[tarnix] TARNIX_BACKEND override \u2192 " + std::string(blas_display_name(GetParam().backend)) + "\n");
}

// Matching ignores case, surrounding whitespace (tabs, newlines, and Unicode spaces such as U+3000
// and U+00A0) and a dash, and the Kelvin sign U+212A folds to k, so case folding is not limited to
// ASCII.
INSTANTIATE_TEST_SUITE_P(
    Words, OverrideWords,
    testing::Values(OverrideCase{"Mkl", "mkl", BlasBackend::MKL}, OverrideCase{"Intel", "INTEL", BlasBackend::MKL},
                    OverrideCase{"IntelMkl", "Intel-MKL", BlasBackend::MKL},
                    OverrideCase{"KelvinSign", "M\u212AL", BlasBackend::MKL},
                    OverrideCase{"Amd", "amd", BlasBackend::AOCL}, OverrideCase{"Aocl", "AOCL", BlasBackend::AOCL},
                    OverrideCase{"Blis", "blis", BlasBackend::AOCL},
                    OverrideCase{"Apple", "apple", BlasBackend::Accelerate},
                    OverrideCase{"Veclib", "vecLib", BlasBackend::Accelerate},
                    OverrideCase{"Accelerate", "Accelerate", BlasBackend::Accelerate},
                    OverrideCase{"Blas", "blas", BlasBackend::OpenBLAS},
                    OverrideCase{"OpenblasTrimmed", "  OpenBLAS ", BlasBackend::OpenBLAS},
                    OverrideCase{"OpenDashBlas", "\topen-blas\n", BlasBackend::OpenBLAS},
                    OverrideCase{"UnicodeSpaces", "\u3000openblas\u00A0", BlasBackend::OpenBLAS},
                    OverrideCase{"Rust", "rust", BlasBackend::RustParallel},
                    OverrideCase{"PureRust", "Pure-Rust", BlasBackend::RustParallel},
                    OverrideCase{"RustParallel", "RustParallel", BlasBackend::RustParallel}));

struct UnknownCase {
  std::string name;
  std::string value;
  std::string shown;
};

// Shown in the test's name.
void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.name; }

class UnknownOverride : public testing::TestWithParam<UnknownCase> {};

// An unknown word gives one notice with the trimmed value in its original case, then detection
// runs as usual; with vendor Unknown and no files that makes five notices in all.
TEST_P(UnknownOverride, NoticeThenProbeAsUsual) {
  FakeMachine m;
  m.env["TARNIX_BACKEND"] = GetParam().value;
  EXPECT_EQ(m.choose(), BlasBackend::RustParallel);
  ASSERT_EQ(m.notices.size(), 5u);
  EXPECT_EQ(m.notices[0], "[tarnix] Unknown TARNIX_BACKEND='" + GetParam().shown + "'; using auto-detection.\n");
  EXPECT_EQ(m.notices[1], "[tarnix] CPU vendor detected: Unknown\n");
}

// An inner blank is kept, so "open blas" does not match, and the dotted capital I (U+0130) does
// not fold to a plain i.
INSTANTIATE_TEST_SUITE_P(Values, UnknownOverride,
                         testing::Values(UnknownCase{"Cuda", "cuda", "cuda"}, UnknownCase{"Empty", "", ""},
                                         UnknownCase{"TrimmedOriginalCase", "  CUDA\t", "CUDA"},
                                         UnknownCase{"InnerBlank", "open blas", "open blas"},
                                         UnknownCase{"DottedCapitalI", "\u0130ntel", "\u0130ntel"}));

TEST(BlasChoice, InvalidOverrideTextIsIgnoredSilently) {
  FakeMachine m;
  // The trailing byte 0xFF makes the value invalid UTF-8: no override notice of either kind
  // appears, so the vendor line comes first.
  m.env["TARNIX_BACKEND"] = "mkl\xFF";
  m.choose();
  EXPECT_EQ(m.notices[0], "[tarnix] CPU vendor detected: Unknown\n");
}

TEST(BlasChoice, AmdWithoutLibrariesFallsToRustParallel) {
  FakeMachine m;
  m.vendor = CpuVendor::Amd;
  EXPECT_EQ(m.choose(), BlasBackend::RustParallel);
  const std::vector<std::string> expected = {
      "[tarnix] CPU vendor detected: AMD\n",
      "[tarnix] AMD CPU detected but AOCL not found \u2014 install from:\n",
      "         https://www.amd.com/en/developer/aocl.html\n",
      "[tarnix] Falling back to OpenBLAS for now.\n",
      kNoOpenBlas[0],
      kNoOpenBlas[1],
      kNoOpenBlas[2],
  };
  EXPECT_EQ(m.notices, expected);
  // 14 probes: 5 AOCL candidates, then the 9 OpenBLAS paths, none of which exists.
  EXPECT_EQ(m.probed.size(), 5u + 9u);
}

// AOCL_ROOT is searched before the fixed list: the path reported is under /x/aocl although
// /usr/lib/libblis.so exists too.
TEST(BlasChoice, AmdTakesAoclRootFirst) {
  FakeMachine m;
  m.vendor = CpuVendor::Amd;
  m.env["AOCL_ROOT"] = "/x/aocl";
  m.files = {"/x/aocl/lib/libblis-mt.so", "/usr/lib/libblis.so"};
  EXPECT_EQ(m.choose(), BlasBackend::AOCL);
  EXPECT_EQ(m.notices.back(), "[tarnix] AMD CPU + AOCL found at /x/aocl/lib/libblis-mt.so \u2192 using AOCL\n");
}

// The search stops at the first file present, so /usr/local/lib/libblis-mt.so lies ahead of
// /usr/lib/libblis.so in the fixed list.
TEST(BlasChoice, AmdFixedListInOrder) {
  FakeMachine m;
  m.vendor = CpuVendor::Amd;
  m.files = {"/usr/local/lib/libblis-mt.so", "/usr/lib/libblis.so"};
  EXPECT_EQ(m.choose(), BlasBackend::AOCL);
  EXPECT_EQ(m.probed.back(), "/usr/local/lib/libblis-mt.so");
}

TEST(BlasChoice, IntelCandidateOrder) {
  FakeMachine m;
  m.vendor = CpuVendor::Intel;
  m.env = {{"MKLROOT", "/mkl"}, {"LD_LIBRARY_PATH", "/a::/b"}, {"VIRTUAL_ENV", "/venv"}, {"CONDA_PREFIX", "/conda"}};
  EXPECT_EQ(m.choose(), BlasBackend::RustParallel);
  const std::vector<std::string> head(m.probed.begin(), m.probed.begin() + 6);
  const std::vector<std::string> expected_head = {
      "/mkl/lib/intel64/libmkl_rt.so", "/mkl/lib/libmkl_rt.so", "/mkl/lib/libmkl_rt.dylib",
      "/a/libmkl_rt.so",               "/libmkl_rt.so",         "/b/libmkl_rt.so",
  };
  EXPECT_EQ(head, expected_head);
  EXPECT_EQ(m.probed[6], "/venv/lib/libmkl_rt.so");
  EXPECT_EQ(m.probed[13], "/conda/lib/libmkl_rt.so");
  EXPECT_EQ(m.probed[20], "/opt/intel/oneapi/mkl/latest/lib/intel64/libmkl_rt.so");
  // 36 probes in all: 3 under MKLROOT, one per LD_LIBRARY_PATH entry (the empty middle entry gives
  // /libmkl_rt.so), 7 under each of VIRTUAL_ENV and CONDA_PREFIX, 7 fixed MKL paths starting at
  // index 20, and the 9 OpenBLAS paths.
  EXPECT_EQ(m.probed.size(), 3u + 3u + 7u + 7u + 7u + 9u);
  const std::vector<std::string> intel_notices(m.notices.begin(), m.notices.begin() + 4);
  const std::vector<std::string> expected = {
      "[tarnix] CPU vendor detected: Intel\n",
      "[tarnix] Intel CPU detected but MKL not found \u2014 install with:\n",
      "         pip install mkl  OR  apt install intel-mkl\n",
      "[tarnix] Falling back to OpenBLAS for now.\n",
  };
  EXPECT_EQ(intel_notices, expected);
}

// An empty entry is joined as "" + "/libmkl_rt.so"; "::" splits into three empty entries, so that
// one path is found first time and, when absent, probed three times.
TEST(BlasChoice, LdLibraryPathOfTwoColonsProbesThreeEmptyEntries) {
  FakeMachine m;
  m.vendor = CpuVendor::Intel;
  m.env["LD_LIBRARY_PATH"] = "::";
  m.files = {"/libmkl_rt.so"};
  EXPECT_EQ(m.choose(), BlasBackend::MKL);
  m.files.clear();
  m.probed.clear();
  m.choose();
  EXPECT_EQ(std::count(m.probed.begin(), m.probed.end(), "/libmkl_rt.so"), 3);
}

TEST(BlasChoice, IntelFindsMklInVirtualEnv) {
  FakeMachine m;
  m.vendor = CpuVendor::Intel;
  m.env["VIRTUAL_ENV"] = "/venv";
  m.files = {"/venv/lib/python3.11/site-packages/mkl/lib/libmkl_rt.so"};
  EXPECT_EQ(m.choose(), BlasBackend::MKL);
  // The path found is quoted whole in the last notice.
  EXPECT_EQ(m.notices.back(),
            "[tarnix] Intel CPU + MKL found at /venv/lib/python3.11/site-packages/mkl/lib/libmkl_rt.so \u2192 using "
            "MKL\n");
}

// OPENBLAS_PATH is probed first; when its file is missing the fixed list follows, and when it
// exists the search stops after that single probe.
TEST(BlasChoice, OpenBlasPathThenFixedList) {
  FakeMachine m;
  m.env["OPENBLAS_PATH"] = "/nowhere/libopenblas.so";
  m.files = {"/usr/lib/libopenblas.so"};
  EXPECT_EQ(m.choose(), BlasBackend::OpenBLAS);
  EXPECT_EQ(m.probed.front(), "/nowhere/libopenblas.so");
  EXPECT_EQ(m.notices.back(), "[tarnix] OpenBLAS found at /usr/lib/libopenblas.so \u2192 using OpenBLAS\n");

  FakeMachine named;
  named.env["OPENBLAS_PATH"] = "/mine/libopenblas.so";
  named.files = {"/mine/libopenblas.so", "/usr/lib/libopenblas.so"};
  EXPECT_EQ(named.choose(), BlasBackend::OpenBLAS);
  EXPECT_EQ(named.probed.size(), 1u);
}

// Apple skips any MKL or AOCL search: only the vendor line and one more notice appear.
TEST(BlasChoice, AppleVendorGoesStraightToOpenBlas) {
  FakeMachine m;
  m.vendor = CpuVendor::Apple;
  m.files = {"/opt/homebrew/lib/libopenblas.dylib"};
  EXPECT_EQ(m.choose(), BlasBackend::OpenBLAS);
  EXPECT_EQ(m.notices.front(), "[tarnix] CPU vendor detected: Apple Silicon\n");
  EXPECT_EQ(m.notices.size(), 2u);
}

struct ThreadCase {
  std::string name;
  BlasBackend kind;
  // The size compared against the thresholds the cases probe, such as 256, 1024, 2048 and 4096.
  std::uint64_t s;
  ThreadFacts facts;
  std::uint64_t threads;
};

// Shown in the test's name.
void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

class ThreadRule : public testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadRule, Count) {
  const ThreadCase& c = GetParam();
  EXPECT_EQ(blas_thread_count(c.s, c.kind, c.facts), c.threads);
}

// The first two fields are the physical and logical counts, as the Ht cases' results of 8 and 16
// show.
constexpr ThreadFacts kIntel8{8, 8, false, CpuVendor::Intel};
constexpr ThreadFacts kIntel8Ht{8, 16, true, CpuVendor::Intel};
constexpr ThreadFacts kAmd8{8, 8, false, CpuVendor::Amd};
constexpr ThreadFacts kAmd8Ht{8, 16, true, CpuVendor::Amd};
constexpr ThreadFacts kAmd6{6, 6, false, CpuVendor::Amd};
constexpr ThreadFacts kAmd4{4, 4, false, CpuVendor::Amd};
constexpr ThreadFacts kAmd3{3, 3, false, CpuVendor::Amd};
constexpr ThreadFacts kOne{1, 1, false, CpuVendor::Intel};
constexpr ThreadFacts kTwoHt{2, 4, true, CpuVendor::Unknown};

// The cases fit these rules: MKL gives 1 below 1024 on AMD but at least 4 on Intel, 4 at 1023 and
// all 8 cores from 1024; AOCL 1 below 256 and 4 at 256; RustParallel 1, 2, 4, 8 as size grows;
// OpenBLAS 1 below 1024 and half the cores at 1500; on AMD from 2048 three quarters rounded to
// nearest (6 gives 4.5, hence 5; 3 gives 2.25, hence 2; 16 logical give 12); one core always 1;
// Accelerate always 1.
INSTANTIATE_TEST_SUITE_P(
    Machines, ThreadRule,
    testing::Values(
        ThreadCase{"MklIntelClampLiftsSmall", BlasBackend::MKL, 100, kIntel8, 4},
        ThreadCase{"MklAmdSmall", BlasBackend::MKL, 100, kAmd8, 1},
        ThreadCase{"MklMiddle", BlasBackend::MKL, 1023, kAmd8, 4},
        ThreadCase{"MklLarge", BlasBackend::MKL, 1024, kIntel8, 8},
        ThreadCase{"AoclSmall", BlasBackend::AOCL, 100, kIntel8, 1},
        ThreadCase{"AoclEdge256", BlasBackend::AOCL, 256, kIntel8, 4},
        ThreadCase{"AoclNoIntelClamp", BlasBackend::AOCL, 255, kIntel8, 1},
        ThreadCase{"RustSmall", BlasBackend::RustParallel, 255, kIntel8, 1},
        ThreadCase{"Rust300", BlasBackend::RustParallel, 300, kIntel8, 2},
        ThreadCase{"Rust600", BlasBackend::RustParallel, 600, kIntel8, 4},
        ThreadCase{"Rust2048", BlasBackend::RustParallel, 2048, kIntel8, 8},
        ThreadCase{"OpenBlas1500", BlasBackend::OpenBLAS, 1500, kIntel8, 4},
        ThreadCase{"OpenBlasSmall", BlasBackend::OpenBLAS, 1023, kIntel8, 1},
        ThreadCase{"OpenBlasLargeHtIntelTakesLogical", BlasBackend::OpenBLAS, 4096, kIntel8Ht, 16},
        ThreadCase{"OpenBlasBelow4096HtTakesPhysical", BlasBackend::OpenBLAS, 4095, kIntel8Ht, 8},
        ThreadCase{"OpenBlasAmd8Rounds6", BlasBackend::OpenBLAS, 2048, kAmd8, 6},
        ThreadCase{"OpenBlasAmd6Rounds5", BlasBackend::OpenBLAS, 2048, kAmd6, 5},
        ThreadCase{"OpenBlasAmd4Rounds3", BlasBackend::OpenBLAS, 2048, kAmd4, 3},
        ThreadCase{"OpenBlasAmd3Rounds2", BlasBackend::OpenBLAS, 2048, kAmd3, 2},
        ThreadCase{"OpenBlasAmdHtLarge", BlasBackend::OpenBLAS, 4096, kAmd8Ht, 12},
        ThreadCase{"OpenBlasAmdHalfBelow3Untouched", BlasBackend::OpenBLAS, 1500, kAmd4, 2},
        ThreadCase{"OneCoreMkl", BlasBackend::MKL, 4096, kOne, 1},
        ThreadCase{"OneCoreOpenBlas", BlasBackend::OpenBLAS, 4096, kOne, 1},
        ThreadCase{"OneCoreRust", BlasBackend::RustParallel, 4096, kOne, 1},
        ThreadCase{"TwoCoresHtCapsLogical", BlasBackend::OpenBLAS, 4096, kTwoHt, 2},
        ThreadCase{"AccelerateAlwaysOne", BlasBackend::Accelerate, 100000, kIntel8, 1}));

// Only a group's first write lands: the second OpenBLAS write with 8 is dropped. The first call,
// for OpenBLAS, also writes OMP_NUM_THREADS; MKL adds its dynamic and threading-layer switches,
// Accelerate writes nothing, and AOCL writes BLIS_NUM_THREADS.
TEST(ThreadEnvGroups, EachGroupWrittenOnceByItsFirstCall) {
  std::vector<std::pair<std::string, std::string>> writes;
  ThreadEnvGroups groups([&](const char* name, const std::string& value) { writes.emplace_back(name, value); });
  groups.write(BlasBackend::OpenBLAS, 1);
  groups.write(BlasBackend::OpenBLAS, 8);
  groups.write(BlasBackend::MKL, 4);
  groups.write(BlasBackend::Accelerate, 2);
  groups.write(BlasBackend::RustParallel, 3);
  groups.write(BlasBackend::AOCL, 5);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"OMP_NUM_THREADS", "1"},     {"OPENBLAS_NUM_THREADS", "1"},    {"OPENBLAS_VERBOSE", "0"},
      {"MKL_NUM_THREADS", "4"},     {"MKL_DYNAMIC", "FALSE"},         {"MKL_THREADING_LAYER", "INTEL"},
      {"RAYON_NUM_THREADS", "3"},   {"BLIS_NUM_THREADS", "5"},
  };
  EXPECT_EQ(writes, expected);
}

}  // namespace
}  // namespace tarnix
