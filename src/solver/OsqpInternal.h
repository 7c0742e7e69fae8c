// Solver-private constants, the dense linear system and the helpers shared by setup, solve and printing.
#ifndef RUVOV3_SOLVER_OSQPINTERNAL_H
#define RUVOV3_SOLVER_OSQPINTERNAL_H

#include <cstring>

#include "solver/osqp.h"

namespace ruvov3solver {

constexpr c_float kRhoMin = 1e-6;
constexpr c_float kRhoMax = 1e6;
// Equality rows get this multiple of the scalar step size.
constexpr c_float kRhoEqOverRhoIneq = 1e3;
// Scaled bounds closer than this make an equality row.
constexpr c_float kRhoTol = 1e-4;
// Scaling norms below kMinScaling count as 1, above kMaxScaling are capped; OSQP_INFTY * kMinScaling is the
// threshold of an infinite (scaled) bound.
constexpr c_float kMinScaling = 1e-4;
constexpr c_float kMaxScaling = 1e4;
constexpr c_float kDivisionTol = 1e-30;
constexpr c_int kPrintInterval = 200;
// Step-size update interval without timing: this multiple of check_termination, or the fixed value.
constexpr c_int kAdaptiveRhoMultipleTermination = 4;
constexpr c_int kAdaptiveRhoFixed = 100;
// Tolerance factor of the inaccurate statuses at max_iter.
constexpr c_float kInaccurateFactor = 10.0;
// Largest n + m factorised as the full KKT matrix; larger programs always use the n x n reduced system.
constexpr c_int kDenseKktMaxSize = 512;
// The reduced system P + sigma I + A' diag(rho) A is solved instead of the KKT matrix while every rho_i is at most
// this: it is mathematically the same system (the KKT matrix with the constraint rows eliminated first), costs
// O(n^2 + nnz(A)) per solve instead of O((n + m)^2), and squares only a moderate conditioning. Larger steps
// (equality rows near the rho clamp) go back to the KKT form.
constexpr c_float kReducedRhoMax = 1e6;

// Two doubles; the compiler maps it to the target's vector registers (SSE2, NEON) or to scalar pairs.
typedef double V2 __attribute__((vector_size(16)));

inline V2 Load2(const c_float* p) {
    V2 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store2(c_float* p, V2 v) { std::memcpy(p, &v, sizeof(v)); }

}  // namespace ruvov3solver

// Scaled data and the LDL' factor of the KKT matrix, or of the reduced system with its explicit inverse.
struct OSQPDenseLinsys {
    c_int n;
    c_int m;
    c_int dim;           // factorised size: n + m, or n when reduced
    bool reduced;        // P + sigma I + A' diag(rho) A instead of the KKT matrix
    bool kktCapable;     // n + m <= kDenseKktMaxSize: L and Lt can hold the KKT factor
    bool convexChecked;  // P + sigma I passed its positive-definiteness test
    c_float sigma;
    c_float* P;       // n x n, full symmetric scaled P, row-major
    c_float* A;       // m x n, the caller's A gathered densely (repeated entries added); read once
    c_int* rowStart;  // m + 1: the non-zeros of A by rows
    c_int* rowCol;    // column of each non-zero
    c_float* rowVal;  // value of each non-zero
    c_int* colStart;  // n + 1: the same non-zeros by columns
    c_int* colRow;
    c_float* colVal;
    c_int* colFill;        // n scratch
    bool singleEntryRows;  // every row of A has exactly one non-zero, row r's being entry r
    bool pairedRows;       // and rows 2j and 2j + 1 are those of variable j, for every variable (then any rows)
    c_float* L;            // dim x dim row-major; strictly lower part = unit lower factor
    c_float* Lt;           // dim x dim: L' row-major (KKT form), or L^-1 (reduced form, while forming Minv)
    c_float* Dinv;         // dim: reciprocal pivots
    c_float* rhs;          // dim scratch
    c_float* Minv;         // n rows of minvStride: inverse of the reduced matrix, formed from its LDL' factor
    c_int minvStride;      // n rounded up to even; the pad column is 0
    c_int nnzP;            // stored entries of the caller's P and A, for the verbose header
    c_int nnzA;
};

namespace ruvov3solver {

// Factorises for the current rho_vec; false when a pivot has the wrong sign (not quasi-definite). The plain form
// runs the reduced form's loops with the size read at run time (its reference; FactorKkt takes it beyond 8
// variables and for the KKT form).
bool FactorKkt(OSQPDenseLinsys* s, const c_float* rho_vec, const c_float* rho_inv_vec);
bool FactorKktPlain(OSQPDenseLinsys* s, const c_float* rho_vec, const c_float* rho_inv_vec);

// Gathers the non-zeros of A by rows from the dense copy.
void BuildRowForm(OSQPDenseLinsys* s);
// The same row form straight from A's compressed columns, without the dense copy, where that copy would hold each
// stored entry once (rows strictly ascending in every column); false, and nothing written, otherwise.
bool BuildRowFormFromColumns(OSQPDenseLinsys* s, const c_int* colStart, const c_int* rowIndex, const c_float* value);
// Copies the (scaled) non-zeros of A from rows to columns.
void BuildColumnForm(OSQPDenseLinsys* s);

// KKT form: solves K [x; nu] = rhs in place (n + m entries) and turns nu into z tilde,
// z_i = z_prev_i + (nu_i - y_i) / rho_i (equal to (A x)_i in exact arithmetic).
void SolveKkt(OSQPDenseLinsys* s, c_float* xz, const c_float* z_prev, const c_float* y, const c_float* rho_inv_vec);

// out = Minv w (n entries), the reduced-system solve.
void MultiplyInverse(const OSQPDenseLinsys* s, const c_float* w, c_float* out);

// out = M x for a dense n x n row-major M.
void MultiplyDense(const c_float* M, c_int n, const c_float* x, c_float* out);

// out = P x (n), out = A x (m), out = A' y (n), on the scaled data.
void MultiplyP(const OSQPDenseLinsys* s, const c_float* x, c_float* out);
void MultiplyA(const OSQPDenseLinsys* s, const c_float* x, c_float* out);
void MultiplyAt(const OSQPDenseLinsys* s, const c_float* y, c_float* out);

// One equilibration pass over the dense symmetric n x n P: each upper entry P_ij becomes P_ij ((pending d_i) d_j),
// mirrored below, and colP[j] the largest |P_ij| of column j afterwards (the plain form's maxima in its order).
void SweepScaledP(c_float* P, c_int n, c_float pending, const c_float* d, c_float* colP);
void SweepScaledPPlain(c_float* P, c_int n, c_float pending, const c_float* d, c_float* colP);

// out_k = 1 / sqrt(limit(v_k)) (|v_k| first when absFirst): the scaling factor of a row or column norm.
void InverseRootScales(const c_float* v, c_float* out, c_int len, bool absFirst);
void InverseRootScalesPlain(const c_float* v, c_float* out, c_int len, bool absFirst);

// One small reduced step (single-entry rows, at most 16 variables) as the solve takes it, with the variable count
// fixed at compile time, and the same step reading the count at run time (its reference); false, and no step, when
// the workspace's factorisation does not take the small step.
bool StepSmall(OSQPWorkspace* work, bool keepSteps);
bool StepSmallPlain(OSQPWorkspace* work, bool keepSteps);

// Setup's equilibration, `passes` times, on a workspace set up without scaling; plain: the reference form (every
// pass in full, the rows' column maxima through their stores). Scales P, A, q, l, u and sets D, E, c and their
// inverses as setup does.
void ScaleWorkspace(OSQPWorkspace* work, c_int passes, bool plain);

// Builds rho_vec and rho_inv_vec from constr_type and the scalar settings->rho.
void SetRhoVector(OSQPWorkspace* work);

// Verbose output, one debug line each; callers check that printing is on.
void PrintSetupHeader(const OSQPWorkspace* work);
void PrintIterationRow(const OSQPWorkspace* work);
void PrintFooter(const OSQPWorkspace* work);

}  // namespace ruvov3solver

#endif
