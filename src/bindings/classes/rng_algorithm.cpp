/*
 * Publishes RngAlgorithm as a Python enumeration built by enum_class from its EnumTable entry,
 * with no extra properties since the getters argument is null; enum_member returns the shared
 * member for a value.
 */
#include "bindings/classes/rng_algorithm.h"

#include "bindings/engine/enum_class.h"

namespace tarnix::binding {

template <>
struct EnumTable<RngAlgorithm> {
  static constexpr int count = kRngAlgorithmCount;
  static constexpr const std::string_view* names = kRngAlgorithmNames;
  static constexpr const char* spec_name = "builtins.RngAlgorithm";
  static constexpr const char* doc = "Generator algorithm choices";
};

PyTypeObject* ClassInfo<RngAlgorithm>::type() { return enum_class<RngAlgorithm>(nullptr); }

PyObject* enum_member(RngAlgorithm value) { return member_reference(value); }

}  // namespace tarnix::binding
