#include "core/backend/cuda_kernels.h"

// What both modules declare first: ISA version, target and address width.
#define TARNIX_PTX_HEADER ".version 7.0\n.target sm_50\n.address_size 64\n"

namespace tarnix::cuda {

// Threads outside the matrix (row >= M or col >= N, signed) do nothing. Index
// products and byte offsets are widened to 64 bits before use.
const char* const kMatmulPtx = TARNIX_PTX_HEADER R"(
.visible .entry matmul_f32(
	.param .u64 a,
	.param .u64 b,
	.param .u64 c,
	.param .u32 M,
	.param .u32 K,
	.param .u32 N
)
{
	.reg .pred %p<4>;
	.reg .b32 %r<13>;
	.reg .f32 %f<4>;
	.reg .b64 %rd<15>;

	ld.param.u64 %rd1, [a];
	ld.param.u64 %rd2, [b];
	ld.param.u64 %rd3, [c];
	ld.param.u32 %r1, [M];
	ld.param.u32 %r2, [K];
	ld.param.u32 %r3, [N];
	mov.u32 %r4, %ctaid.x;
	mov.u32 %r5, %ntid.x;
	mov.u32 %r6, %tid.x;
	mad.lo.s32 %r7, %r4, %r5, %r6;
	mov.u32 %r8, %ctaid.y;
	mov.u32 %r9, %ntid.y;
	mov.u32 %r10, %tid.y;
	mad.lo.s32 %r11, %r8, %r9, %r10;
	setp.ge.s32 %p1, %r11, %r1;
	setp.ge.s32 %p2, %r7, %r3;
	or.pred %p3, %p1, %p2;
	@%p3 bra $L_done;

	cvta.to.global.u64 %rd4, %rd1;
	cvta.to.global.u64 %rd5, %rd2;
	cvta.to.global.u64 %rd6, %rd3;
	mul.wide.u32 %rd7, %r11, %r2;
	shl.b64 %rd7, %rd7, 2;
	add.s64 %rd8, %rd4, %rd7;
	mul.wide.u32 %rd9, %r7, 4;
	add.s64 %rd10, %rd5, %rd9;
	mul.wide.u32 %rd11, %r3, 4;
	mov.f32 %f1, 0f00000000;
	mov.u32 %r12, 0;
	setp.eq.u32 %p1, %r2, 0;
	@%p1 bra $L_store;

$L_loop:
	ld.global.f32 %f2, [%rd8];
	ld.global.f32 %f3, [%rd10];
	fma.rn.f32 %f1, %f2, %f3, %f1;
	add.s64 %rd8, %rd8, 4;
	add.s64 %rd10, %rd10, %rd11;
	add.u32 %r12, %r12, 1;
	setp.lt.u32 %p2, %r12, %r2;
	@%p2 bra $L_loop;

$L_store:
	mul.wide.u32 %rd12, %r11, %r3;
	cvt.u64.u32 %rd13, %r7;
	add.s64 %rd12, %rd12, %rd13;
	shl.b64 %rd12, %rd12, 2;
	add.s64 %rd14, %rd6, %rd12;
	st.global.f32 [%rd14], %f1;

$L_done:
	ret;
}
)";

// Threads at or past n (signed) do nothing.
const char* const kAddPtx = TARNIX_PTX_HEADER R"(
.visible .entry add_f32(
	.param .u64 a,
	.param .u64 b,
	.param .u64 c,
	.param .u32 n
)
{
	.reg .pred %p<2>;
	.reg .b32 %r<6>;
	.reg .f32 %f<4>;
	.reg .b64 %rd<11>;

	ld.param.u64 %rd1, [a];
	ld.param.u64 %rd2, [b];
	ld.param.u64 %rd3, [c];
	ld.param.u32 %r1, [n];
	mov.u32 %r2, %ctaid.x;
	mov.u32 %r3, %ntid.x;
	mov.u32 %r4, %tid.x;
	mad.lo.s32 %r5, %r2, %r3, %r4;
	setp.ge.s32 %p1, %r5, %r1;
	@%p1 bra $L_done;

	cvta.to.global.u64 %rd4, %rd1;
	cvta.to.global.u64 %rd5, %rd2;
	cvta.to.global.u64 %rd6, %rd3;
	mul.wide.u32 %rd7, %r5, 4;
	add.s64 %rd8, %rd4, %rd7;
	add.s64 %rd9, %rd5, %rd7;
	add.s64 %rd10, %rd6, %rd7;
	ld.global.f32 %f1, [%rd8];
	ld.global.f32 %f2, [%rd9];
	add.rn.f32 %f3, %f1, %f2;
	st.global.f32 [%rd10], %f3;

$L_done:
	ret;
}
)";

}  // namespace tarnix::cuda
