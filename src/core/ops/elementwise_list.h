// Every element-wise operation of CoreArray, written once. Each row names the
// method, the word its messages use, the rule (rules:: in
// core/kernels/elementwise) and the docstring; the rows generate the kernel,
// the CoreArray method and the Python method row. pow and clip, which take
// scalars, are written out beside the generated ones.
#pragma once

// X(name, word, Rule, doc): two Float32 arrays of one shape, a new Float32 array.
#define TARNIX_ELEMENTWISE_BINARY(X) \
  X(add, "add", AddRule, "Element-wise addition: self + other → new CoreArray") \
  X(sub, "sub", SubRule, "Element-wise subtraction: self - other → new CoreArray") \
  X(mul, "mul", MulRule, "Element-wise multiplication: self * other → new CoreArray") \
  X(div, "div", DivRule, "Element-wise division: self / other → new CoreArray") \
  X(power, "power", PowerRule, "Element-wise power: self^other (array)") \
  X(mod_op, "mod", ModOpRule, "Element-wise modulo: self % other") \
  X(floor_div, "floor_div", FloorDivRule, "Element-wise floor division: self // other") \
  X(hypot, "hypot", HypotRule, "") \
  X(arctan2, "arctan2", Arctan2Rule, "") \
  X(copysign, "copysign", CopysignRule, "") \
  X(eq, "eq", EqRule, "") \
  X(ne, "ne", NeRule, "Element-wise not-equal: self != other") \
  X(lt, "lt", LtRule, "Element-wise less-than: self < other") \
  X(le, "le", LeRule, "Element-wise less-or-equal: self <= other") \
  X(gt, "gt", GtRule, "Element-wise greater-than: self > other") \
  X(ge, "ge", GeRule, "Element-wise greater-or-equal: self >= other") \
  X(logical_and, "logical_and", LogicalAndRule, "Element-wise logical AND (0.0 = false, non-zero = true)") \
  X(logical_or, "logical_or", LogicalOrRule, "Element-wise logical OR") \
  X(logical_xor, "logical_xor", LogicalXorRule, "Element-wise logical XOR") \
  X(bitwise_and, "bitwise_and", BitwiseAndRule, "") \
  X(bitwise_or, "bitwise_or", BitwiseOrRule, "") \
  X(bitwise_xor, "bitwise_xor", BitwiseXorRule, "") \
  X(left_shift, "left_shift", LeftShiftRule, "") \
  X(right_shift, "right_shift", RightShiftRule, "")

// X(name, word, Rule, doc): one Float32 array, a new Float32 array.
#define TARNIX_ELEMENTWISE_UNARY(X) \
  X(neg, "neg", NegRule, "Element-wise negation: -self") \
  X(abs, "abs", AbsRule, "Element-wise absolute value: |self|") \
  X(square, "square", SquareRule, "") \
  X(reciprocal, "reciprocal", ReciprocalRule, "") \
  X(degrees_op, "degrees", DegreesOpRule, "") \
  X(radians_op, "radians", RadiansOpRule, "") \
  X(exp2, "exp2", Exp2Rule, "") \
  X(expm1, "expm1", Expm1Rule, "") \
  X(log2, "log2", Log2Rule, "") \
  X(log10, "log10", Log10Rule, "") \
  X(log1p, "log1p", Log1pRule, "") \
  X(cos, "cos", CosRule, "") \
  X(tan, "tan", TanRule, "") \
  X(arcsin, "arcsin", ArcsinRule, "") \
  X(arccos, "arccos", ArccosRule, "") \
  X(arctan, "arctan", ArctanRule, "") \
  X(sinh, "sinh", SinhRule, "") \
  X(cosh, "cosh", CoshRule, "") \
  X(tanh, "tanh", TanhRule, "") \
  X(arcsinh, "arcsinh", ArcsinhRule, "") \
  X(arccosh, "arccosh", ArccoshRule, "") \
  X(arctanh, "arctanh", ArctanhRule, "") \
  X(cbrt, "cbrt", CbrtRule, "") \
  X(floor_op, "floor", FloorOpRule, "") \
  X(ceil_op, "ceil", CeilOpRule, "") \
  X(trunc_op, "trunc", TruncOpRule, "") \
  X(round_op, "round", RoundOpRule, "") \
  X(rint, "rint", RintRule, "") \
  X(sign_op, "sign", SignOpRule, "") \
  X(logical_not, "logical_not", LogicalNotRule, "Element-wise logical NOT (unary)") \
  X(is_even, "is_even", IsEvenRule, "Element-wise is_even: returns 1.0 where x % 2 == 0, else 0.0") \
  X(is_odd, "is_odd", IsOddRule, "Element-wise is_odd: returns 1.0 where x % 2 != 0, else 0.0") \
  X(bitwise_not, "bitwise_not", BitwiseNotRule, "")

// X(name, Rule, doc): every element type, the result in self's dtype; the
// calling thread's scratch arena is held for the call.
#define TARNIX_ELEMENTWISE_ANY_DTYPE(X) \
  X(sqrt, SqrtRule, "Element-wise square root: sqrt(self)") \
  X(exp, ExpRule, "Element-wise exponential: exp(self)") \
  X(log, LogRule, "Element-wise natural logarithm: log(self)") \
  X(sin, SinRule, "Element-wise sine: sin(self)")
