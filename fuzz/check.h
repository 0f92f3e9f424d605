#pragma once
// The property check of the fuzz targets: a broken promise becomes a crash that libFuzzer records.
// Stateless. Lower-case name: one free function, no class to name the file after.
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Aborts with the broken property, so libFuzzer keeps the input as a finding.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace fuzz
