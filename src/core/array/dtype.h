// Element types of an array and the generator choices of the random arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnix {

enum class DType : std::uint8_t { Float32 = 0, Float64 = 1, Int32 = 2, Int64 = 3, Bool = 4 };
inline constexpr int kDTypeCount = 5;

inline constexpr std::size_t kItemSizes[kDTypeCount] = {4, 8, 4, 8, 1};
inline constexpr std::string_view kDTypeNames[kDTypeCount] = {"Float32", "Float64", "Int32", "Int64", "Bool"};

constexpr std::size_t item_size(DType d) { return kItemSizes[static_cast<int>(d)]; }
constexpr std::string_view dtype_name(DType d) { return kDTypeNames[static_cast<int>(d)]; }

// An absent dtype means Float32 wherever an array is built.
using OptionalDType = std::optional<DType>;

enum class RngAlgorithm : std::uint8_t { PCG64 = 0, Xoshiro256PP = 1 };
inline constexpr int kRngAlgorithmCount = 2;
inline constexpr std::string_view kRngAlgorithmNames[kRngAlgorithmCount] = {"PCG64", "Xoshiro256PP"};

}  // namespace tarnix
