// The element-wise methods of CoreArray (bodies of the Python methods) and the
// kernel of each: its one-element rule applied over the work-stealing pool.
// Kernels read n values from each input run and write n values to out.
#pragma once

#include <span>

#include "core/array/core_array.h"
#include "core/result.h"

namespace tarnix {

// ---- two arrays of one shape: Float32 only, a new Float32 array ----------
Result<CoreArray> add_method(const CoreArray& self, const CoreArray& other);
// This method and every one down to right_shift_method is generated from one
// TARNIX_ELEMENTWISE_BINARY row. Its body passes the row's word and kernel_<name>_f32 to
// elementwise_binary_method.
Result<CoreArray> sub_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> mul_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> div_method(const CoreArray& self, const CoreArray& other);
// The exponent is taken element by element from other, unlike pow_method, which applies one float
// exponent to every element.
Result<CoreArray> power_method(const CoreArray& self, const CoreArray& other);
// The row for mod_op gives the word "mod", so messages about this method say mod rather than
// mod_op.
Result<CoreArray> mod_op_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> floor_div_method(const CoreArray& self, const CoreArray& other);
// hypot, arctan2 and copysign have an empty doc column, and the row still generates the kernel and
// this method.
Result<CoreArray> hypot_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> arctan2_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> copysign_method(const CoreArray& self, const CoreArray& other);
// Comparison results come back in a new Float32 array, because each kernel of this group writes
// floats to out.
Result<CoreArray> eq_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> ne_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> lt_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> le_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> gt_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> ge_method(const CoreArray& self, const CoreArray& other);
// Logical operations read and write Float32 values too. How a float counts as true or false is
// decided only inside the matching rule.
Result<CoreArray> logical_and_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> logical_or_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> logical_xor_method(const CoreArray& self, const CoreArray& other);
// The bitwise and shift methods take Float32 arrays like the rest. Any conversion of a float to
// bits happens inside the rule, not here.
Result<CoreArray> bitwise_and_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> bitwise_or_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> bitwise_xor_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> left_shift_method(const CoreArray& self, const CoreArray& other);
Result<CoreArray> right_shift_method(const CoreArray& self, const CoreArray& other);

// ---- one array and scalars -------------------------------------------------
Result<CoreArray> pow_method(const CoreArray& self, float exponent);
// This method is written by hand in elementwise_binary.cpp. It wraps kernel_clip_f32 in a lambda
// that captures both bounds and passes it to elementwise_unary_method under the word "clip".
Result<CoreArray> clip_method(const CoreArray& self, float min_val, float max_val);

// ---- one array: Float32 only, a new Float32 array --------------------------
Result<CoreArray> neg_method(const CoreArray& self);
// This method and every one down to bitwise_not_method comes from TARNIX_DEFINE_UNARY. Each passes
// its row's word and kernel to elementwise_unary_method.
Result<CoreArray> abs_method(const CoreArray& self);
Result<CoreArray> square_method(const CoreArray& self);
Result<CoreArray> reciprocal_method(const CoreArray& self);
// The degrees_op and radians_op rows give the words "degrees" and "radians", so messages drop the
// _op suffix.
Result<CoreArray> degrees_op_method(const CoreArray& self);
Result<CoreArray> radians_op_method(const CoreArray& self);
Result<CoreArray> exp2_method(const CoreArray& self);
Result<CoreArray> expm1_method(const CoreArray& self);
Result<CoreArray> log2_method(const CoreArray& self);
Result<CoreArray> log10_method(const CoreArray& self);
Result<CoreArray> log1p_method(const CoreArray& self);
Result<CoreArray> cos_method(const CoreArray& self);
Result<CoreArray> tan_method(const CoreArray& self);
Result<CoreArray> arcsin_method(const CoreArray& self);
Result<CoreArray> arccos_method(const CoreArray& self);
Result<CoreArray> arctan_method(const CoreArray& self);
Result<CoreArray> sinh_method(const CoreArray& self);
Result<CoreArray> cosh_method(const CoreArray& self);
Result<CoreArray> tanh_method(const CoreArray& self);
Result<CoreArray> arcsinh_method(const CoreArray& self);
Result<CoreArray> arccosh_method(const CoreArray& self);
Result<CoreArray> arctanh_method(const CoreArray& self);
Result<CoreArray> cbrt_method(const CoreArray& self);
// floor_op, ceil_op, trunc_op, round_op and sign_op report under the words floor, ceil, trunc,
// round and sign.
Result<CoreArray> floor_op_method(const CoreArray& self);
Result<CoreArray> ceil_op_method(const CoreArray& self);
Result<CoreArray> trunc_op_method(const CoreArray& self);
Result<CoreArray> round_op_method(const CoreArray& self);
// rint has a row and rule of its own, RintRule, separate from round_op's RoundOpRule.
Result<CoreArray> rint_method(const CoreArray& self);
Result<CoreArray> sign_op_method(const CoreArray& self);
Result<CoreArray> logical_not_method(const CoreArray& self);
// is_even and is_odd write one Float32 result per element, like the other unary methods.
Result<CoreArray> is_even_method(const CoreArray& self);
Result<CoreArray> is_odd_method(const CoreArray& self);
Result<CoreArray> bitwise_not_method(const CoreArray& self);

// ---- one array, any dtype, the result in self's dtype ----------------------
Result<CoreArray> sqrt_method(const CoreArray& self);
// exp, log and sin, like sqrt above, are generated by TARNIX_DEFINE_ANY_DTYPE. They hand both the
// rule object and the Float32 kernel to elementwise_unary_in_arena, which is the only place that
// sees non-Float32 input.
Result<CoreArray> exp_method(const CoreArray& self);
Result<CoreArray> log_method(const CoreArray& self);
Result<CoreArray> sin_method(const CoreArray& self);

// ---- kernels ---------------------------------------------------------------
void kernel_add_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
// Each binary kernel maps a default-built rule over a and b into out with
// parallel_elementwise_map. Callers pass three spans of the same length n.
void kernel_sub_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_mul_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_div_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
// This kernel takes the exponent span b, unlike kernel_pow_f32, which takes a single float.
void kernel_power_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_mod_op_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_floor_div_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_hypot_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_arctan2_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_copysign_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_eq_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_ne_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_lt_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_le_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_gt_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_ge_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_logical_and_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_logical_or_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_logical_xor_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_bitwise_and_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_bitwise_or_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_bitwise_xor_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_left_shift_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
void kernel_right_shift_f32(std::span<const float> a, std::span<const float> b, std::span<float> out);
// PowRule is constructed with the exponent, so one call applies that exponent to every element of
// x.
void kernel_pow_f32(std::span<const float> x, float exponent, std::span<float> out);
// A NaN bound sets its flag in the ClipRule template, giving four instantiations chosen once per
// call.
void kernel_clip_f32(std::span<const float> x, float min_val, float max_val, std::span<float> out);
// Each one-array kernel maps a default-built rule over x into out on the work-stealing pool,
// reading and writing n values.
void kernel_neg_f32(std::span<const float> x, std::span<float> out);
void kernel_abs_f32(std::span<const float> x, std::span<float> out);
void kernel_square_f32(std::span<const float> x, std::span<float> out);
void kernel_reciprocal_f32(std::span<const float> x, std::span<float> out);
void kernel_degrees_op_f32(std::span<const float> x, std::span<float> out);
void kernel_radians_op_f32(std::span<const float> x, std::span<float> out);
void kernel_exp2_f32(std::span<const float> x, std::span<float> out);
void kernel_expm1_f32(std::span<const float> x, std::span<float> out);
void kernel_log2_f32(std::span<const float> x, std::span<float> out);
void kernel_log10_f32(std::span<const float> x, std::span<float> out);
void kernel_log1p_f32(std::span<const float> x, std::span<float> out);
void kernel_cos_f32(std::span<const float> x, std::span<float> out);
void kernel_tan_f32(std::span<const float> x, std::span<float> out);
void kernel_arcsin_f32(std::span<const float> x, std::span<float> out);
void kernel_arccos_f32(std::span<const float> x, std::span<float> out);
void kernel_arctan_f32(std::span<const float> x, std::span<float> out);
void kernel_sinh_f32(std::span<const float> x, std::span<float> out);
void kernel_cosh_f32(std::span<const float> x, std::span<float> out);
void kernel_tanh_f32(std::span<const float> x, std::span<float> out);
void kernel_arcsinh_f32(std::span<const float> x, std::span<float> out);
void kernel_arccosh_f32(std::span<const float> x, std::span<float> out);
void kernel_arctanh_f32(std::span<const float> x, std::span<float> out);
void kernel_cbrt_f32(std::span<const float> x, std::span<float> out);
void kernel_floor_op_f32(std::span<const float> x, std::span<float> out);
void kernel_ceil_op_f32(std::span<const float> x, std::span<float> out);
void kernel_trunc_op_f32(std::span<const float> x, std::span<float> out);
void kernel_round_op_f32(std::span<const float> x, std::span<float> out);
void kernel_rint_f32(std::span<const float> x, std::span<float> out);
void kernel_sign_op_f32(std::span<const float> x, std::span<float> out);
void kernel_logical_not_f32(std::span<const float> x, std::span<float> out);
void kernel_is_even_f32(std::span<const float> x, std::span<float> out);
void kernel_is_odd_f32(std::span<const float> x, std::span<float> out);
void kernel_bitwise_not_f32(std::span<const float> x, std::span<float> out);
// These four kernels are plain Float32 kernels like those above. Each is what
// elementwise_unary_in_arena receives for its Float32 case.
void kernel_sqrt_f32(std::span<const float> x, std::span<float> out);
void kernel_exp_f32(std::span<const float> x, std::span<float> out);
void kernel_log_f32(std::span<const float> x, std::span<float> out);
void kernel_sin_f32(std::span<const float> x, std::span<float> out);

}  // namespace tarnix
