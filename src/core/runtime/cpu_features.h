// The processor's instruction-set features, detected once per process. Every
// run-time ISA choice in the module asks here.
#pragma once

namespace tarnix {

struct CpuFeatures {
  bool avx2 = false;
  bool fma = false;
  bool avx512f = false;
};

// Features the processor has and the operating system saves the registers of.
const CpuFeatures& cpu_features();

}  // namespace tarnix
