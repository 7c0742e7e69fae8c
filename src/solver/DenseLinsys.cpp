// Dense LDL' of the quasi-definite KKT matrix (natural order, no pivoting) or of the reduced system, and the products.
#include <cstring>

#include "solver/OsqpInternal.h"

namespace ruvov3solver {
namespace {

inline c_float Sum(V2 v) { return v[0] + v[1]; }

// sum_k a[k] * b[k] over [begin, end) for four rows at once; the rows share the loads of b.
inline void Dot4(const c_float* r0, const c_float* r1, const c_float* r2, const c_float* r3, const c_float* b,
                 c_int begin, c_int end, c_float out[4]) {
    V2 s0 = {0.0, 0.0};
    V2 s1 = s0;
    V2 s2 = s0;
    V2 s3 = s0;
    c_int k = begin;
    for (; k + 2 <= end; k += 2) {
        const V2 y = Load2(b + k);
        s0 += Load2(r0 + k) * y;
        s1 += Load2(r1 + k) * y;
        s2 += Load2(r2 + k) * y;
        s3 += Load2(r3 + k) * y;
    }
    out[0] = Sum(s0);
    out[1] = Sum(s1);
    out[2] = Sum(s2);
    out[3] = Sum(s3);
    for (; k < end; ++k) {
        out[0] += r0[k] * b[k];
        out[1] += r1[k] * b[k];
        out[2] += r2[k] * b[k];
        out[3] += r3[k] * b[k];
    }
}

inline c_float Dot1(const c_float* r, const c_float* b, c_int begin, c_int end) {
    V2 s = {0.0, 0.0};
    c_int k = begin;
    for (; k + 2 <= end; k += 2) s += Load2(r + k) * Load2(b + k);
    c_float v = Sum(s);
    for (; k < end; ++k) v += r[k] * b[k];
    return v;
}

// In-place LDL' of the dim x dim lower triangle of a (row-major). The first npos pivots must be positive and the
// rest negative; anything else (zero, NaN, wrong sign) means the matrix is not quasi-definite.
bool FactorInPlace(c_float* a, c_float* dinv, c_float* w, c_int dim, c_int npos) {
    for (c_int j = 0; j < dim; ++j) {
        c_float* rowJ = a + j * dim;
        for (c_int k = 0; k < j; ++k) w[k] = rowJ[k] / dinv[k];  // L_jk * d_k
        const c_float dj = rowJ[j] - Dot1(rowJ, w, 0, j);
        const bool signOk = j < npos ? dj > 0.0 : dj < 0.0;
        if (!signOk) return false;
        dinv[j] = 1.0 / dj;
        c_int i = j + 1;
        for (; i + 4 <= dim; i += 4) {
            c_float* r0 = a + i * dim;
            c_float dots[4];
            Dot4(r0, r0 + dim, r0 + 2 * dim, r0 + 3 * dim, w, 0, j, dots);
            for (c_int r = 0; r < 4; ++r) r0[r * dim + j] = (r0[r * dim + j] - dots[r]) * dinv[j];
        }
        for (; i < dim; ++i) {
            c_float* rowI = a + i * dim;
            rowI[j] = (rowI[j] - Dot1(rowI, w, 0, j)) * dinv[j];
        }
    }
    return true;
}

// Column j of FactorInPlace for a positive definite kN x kN matrix, its loops unrolled: the same operations.
template <int kN>
inline bool FactorColumn(c_float* a, c_float* dinv, c_float* w, int j) {
    c_float* rowJ = a + j * kN;
#pragma GCC unroll 16
    for (int k = 0; k < j; ++k) w[k] = rowJ[k] / dinv[k];
    const c_float dj = rowJ[j] - Dot1(rowJ, w, 0, j);
    if (!(dj > 0.0)) return false;
    dinv[j] = 1.0 / dj;
    int i = j + 1;
#pragma GCC unroll 4
    for (; i + 4 <= kN; i += 4) {
        c_float* r0 = a + i * kN;
        c_float dots[4];
        Dot4(r0, r0 + kN, r0 + 2 * kN, r0 + 3 * kN, w, 0, j, dots);
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) r0[r * kN + j] = (r0[r * kN + j] - dots[r]) * dinv[j];
    }
#pragma GCC unroll 4
    for (; i < kN; ++i) {
        c_float* rowI = a + i * kN;
        rowI[j] = (rowI[j] - Dot1(rowI, w, 0, j)) * dinv[j];
    }
    return true;
}

// Solves L D L' v = b in place; L row-major in L (unit lower), L' row-major in Lt. Both sweeps work on four rows
// at a time in dot-product form, which keeps the partial sums in registers.
void SolveInPlace(const OSQPDenseLinsys* s, c_float* b) {
    const c_int dim = s->dim;
    const c_float* L = s->L;
    const c_float* U = s->Lt;
    c_int i = 0;
    for (; i + 4 <= dim; i += 4) {
        const c_float* r0 = L + i * dim;
        const c_float* r1 = r0 + dim;
        const c_float* r2 = r1 + dim;
        const c_float* r3 = r2 + dim;
        c_float d[4];
        Dot4(r0, r1, r2, r3, b, 0, i, d);
        const c_float a0 = b[i] - d[0];
        const c_float a1 = b[i + 1] - d[1] - r1[i] * a0;
        const c_float a2 = b[i + 2] - d[2] - r2[i] * a0 - r2[i + 1] * a1;
        const c_float a3 = b[i + 3] - d[3] - r3[i] * a0 - r3[i + 1] * a1 - r3[i + 2] * a2;
        b[i] = a0;
        b[i + 1] = a1;
        b[i + 2] = a2;
        b[i + 3] = a3;
    }
    for (; i < dim; ++i) b[i] -= Dot1(L + i * dim, b, 0, i);
    for (c_int k = 0; k < dim; ++k) b[k] *= s->Dinv[k];
    i = dim;
    for (; i >= 4; i -= 4) {
        const c_int t = i - 4;
        const c_float* r0 = U + t * dim;
        const c_float* r1 = r0 + dim;
        const c_float* r2 = r1 + dim;
        const c_float* r3 = r2 + dim;
        c_float d[4];
        Dot4(r0, r1, r2, r3, b, i, dim, d);
        const c_float a3 = b[t + 3] - d[3];
        const c_float a2 = b[t + 2] - d[2] - r2[t + 3] * a3;
        const c_float a1 = b[t + 1] - d[1] - r1[t + 2] * a2 - r1[t + 3] * a3;
        const c_float a0 = b[t] - d[0] - r0[t + 1] * a1 - r0[t + 2] * a2 - r0[t + 3] * a3;
        b[t] = a0;
        b[t + 1] = a1;
        b[t + 2] = a2;
        b[t + 3] = a3;
    }
    for (; i > 0; --i) b[i - 1] -= Dot1(U + (i - 1) * dim, b, i, dim);
}

void StoreTranspose(OSQPDenseLinsys* s) {
    const c_int dim = s->dim;
    for (c_int r = 0; r < dim; ++r) {
        for (c_int c = 0; c < r; ++c) s->Lt[c * dim + r] = s->L[r * dim + c];
    }
}

}  // namespace

// out = M x for a dense n x n row-major M, four rows at a time.
void MultiplyDense(const c_float* M, c_int n, const c_float* x, c_float* out) {
    c_int i = 0;
    for (; i + 4 <= n; i += 4) {
        const c_float* r0 = M + i * n;
        Dot4(r0, r0 + n, r0 + 2 * n, r0 + 3 * n, x, 0, n, out + i);
    }
    for (; i < n; ++i) out[i] = Dot1(M + i * n, x, 0, n);
}

namespace {

// out = M w for a symmetric M with an even row stride of 2 kPairs, by columns (= rows): the 2 kPairs partial sums
// stay in registers and advance independently, where row dot products would each wait on their own chain.
template <int kPairs>
void SymmetricProductSmall(const c_float* M, c_int n, const c_float* w, c_float* out) {
    V2 acc[kPairs];
#pragma GCC unroll 8
    for (int p = 0; p < kPairs; ++p) acc[p] = V2{0.0, 0.0};
    for (c_int j = 0; j < n; ++j) {
        const V2 wj = {w[j], w[j]};
        const c_float* row = M + j * 2 * kPairs;
#pragma GCC unroll 8
        for (int p = 0; p < kPairs; ++p) acc[p] += Load2(row + 2 * p) * wj;
    }
    c_float all[2 * kPairs];
    std::memcpy(all, acc, sizeof(all));
    std::memcpy(out, all, sizeof(c_float) * static_cast<size_t>(n));
}

}  // namespace

void MultiplyInverse(const OSQPDenseLinsys* s, const c_float* w, c_float* out) {
    const c_int n = s->n;
    const c_int stride = s->minvStride;
    const c_float* M = s->Minv;
    switch (stride / 2) {
        case 1:
            SymmetricProductSmall<1>(M, n, w, out);
            return;
        case 2:
            SymmetricProductSmall<2>(M, n, w, out);
            return;
        case 3:
            SymmetricProductSmall<3>(M, n, w, out);
            return;
        case 4:
            SymmetricProductSmall<4>(M, n, w, out);
            return;
        case 5:
            SymmetricProductSmall<5>(M, n, w, out);
            return;
        case 6:
            SymmetricProductSmall<6>(M, n, w, out);
            return;
        case 7:
            SymmetricProductSmall<7>(M, n, w, out);
            return;
        case 8:
            SymmetricProductSmall<8>(M, n, w, out);
            return;
        default:
            break;
    }
    c_int i = 0;
    for (; i + 4 <= n; i += 4) {
        const c_float* r0 = M + i * stride;
        Dot4(r0, r0 + stride, r0 + 2 * stride, r0 + 3 * stride, w, 0, n, out + i);
    }
    for (; i < n; ++i) out[i] = Dot1(M + i * stride, w, 0, n);
}

namespace {

// The row form's pattern marks: single-entry rows, and those paired by variable.
void MarkRowPattern(OSQPDenseLinsys* s) {
    const c_int n = s->n;
    s->singleEntryRows = s->rowStart[s->m] == s->m;
    for (c_int r = 0; r < s->m && s->singleEntryRows; ++r) s->singleEntryRows = s->rowStart[r] == r;
    s->pairedRows = s->singleEntryRows && s->m >= 2 * n;
    for (c_int r = 0; r < 2 * n && s->pairedRows; ++r) s->pairedRows = s->rowCol[r] == r / 2;
}

}  // namespace

void BuildRowForm(OSQPDenseLinsys* s) {
    const c_int n = s->n;
    c_int k = 0;
    // Every entry is written at the next free place and kept by advancing past it when it is not 0 (NaN is kept,
    // -0 dropped): no branch on the pattern. A write lands at most at the entry's own index, inside the m n places.
    for (c_int r = 0; r < s->m; ++r) {
        s->rowStart[r] = k;
        const c_float* row = s->A + r * n;
        for (c_int j = 0; j < n; ++j) {
            const c_float v = row[j];
            s->rowCol[k] = j;
            s->rowVal[k] = v;
            k += v != 0.0 ? 1 : 0;
        }
    }
    s->rowStart[s->m] = k;
    MarkRowPattern(s);
}

bool BuildRowFormFromColumns(OSQPDenseLinsys* s, const c_int* colStart, const c_int* rowIndex, const c_float* value) {
    const c_int n = s->n;
    const c_int m = s->m;
    // Rows strictly ascending in every column: each entry of the dense copy would be 0 + its one stored value.
    for (c_int j = 0; j < n; ++j) {
        for (c_int k = colStart[j] + 1; k < colStart[j + 1]; ++k) {
            if (rowIndex[k] <= rowIndex[k - 1]) return false;
        }
    }
    c_int* start = s->rowStart;
    for (c_int r = 0; r <= m; ++r) start[r] = 0;
    for (c_int k = 0; k < colStart[n]; ++k) start[rowIndex[k] + 1] += 0.0 + value[k] != 0.0 ? 1 : 0;
    for (c_int r = 0; r < m; ++r) start[r + 1] += start[r];
    // Columns in ascending order: each row's entries by ascending column, as the dense scan meets them. start[r]
    // serves as row r's cursor and ends at row r + 1's start.
    for (c_int j = 0; j < n; ++j) {
        for (c_int k = colStart[j]; k < colStart[j + 1]; ++k) {
            const c_float v = 0.0 + value[k];
            if (v == 0.0) continue;
            const c_int at = start[rowIndex[k]]++;
            s->rowCol[at] = j;
            s->rowVal[at] = v;
        }
    }
    for (c_int r = m; r > 0; --r) start[r] = start[r - 1];
    start[0] = 0;
    MarkRowPattern(s);
    return true;
}

void BuildColumnForm(OSQPDenseLinsys* s) {
    const c_int n = s->n;
    for (c_int j = 0; j <= n; ++j) s->colStart[j] = 0;
    for (c_int k = 0; k < s->rowStart[s->m]; ++k) s->colStart[s->rowCol[k] + 1] += 1;
    for (c_int j = 0; j < n; ++j) {
        s->colStart[j + 1] += s->colStart[j];
        s->colFill[j] = 0;
    }
    // Rows ascend within each column because rows are visited in order.
    for (c_int r = 0; r < s->m; ++r) {
        for (c_int k = s->rowStart[r]; k < s->rowStart[r + 1]; ++k) {
            const c_int j = s->rowCol[k];
            const c_int dst = s->colStart[j] + s->colFill[j];
            s->colFill[j] += 1;
            s->colRow[dst] = r;
            s->colVal[dst] = s->rowVal[k];
        }
    }
}

bool FactorKktPlain(OSQPDenseLinsys* s, const c_float* rho_vec, const c_float* rho_inv_vec) {
    const c_int n = s->n;
    const c_int m = s->m;
    c_float rhoMax = 0.0;
    for (c_int r = 0; r < m; ++r) rhoMax = rho_vec[r] > rhoMax ? rho_vec[r] : rhoMax;
    s->reduced = !s->kktCapable || rhoMax <= kReducedRhoMax;
    s->dim = s->reduced ? n : n + m;
    const c_int dim = s->dim;
    c_float* K = s->L;
    std::memset(K, 0, sizeof(c_float) * static_cast<size_t>(dim * dim));
    for (c_int i = 0; i < n; ++i) {
        for (c_int j = 0; j <= i; ++j) K[i * dim + j] = s->P[i * n + j];
        K[i * dim + i] += s->sigma;
    }
    if (!s->reduced) {
        for (c_int r = 0; r < m; ++r) {
            c_float* row = K + (n + r) * dim;
            for (c_int a = s->rowStart[r]; a < s->rowStart[r + 1]; ++a) row[s->rowCol[a]] = s->rowVal[a];
            row[n + r] = -rho_inv_vec[r];
        }
        if (!FactorInPlace(K, s->Dinv, s->rhs, dim, n)) return false;
        s->convexChecked = true;
    } else {
        // P + sigma I must be positive definite on its own, exactly as the first n pivots of the KKT form; P and
        // sigma never change after setup, so one test serves every refactorisation.
        if (!s->convexChecked) {
            if (!FactorInPlace(K, s->Dinv, s->rhs, n, n)) return false;
            s->convexChecked = true;
        }
        for (c_int i = 0; i < n; ++i) {
            for (c_int j = 0; j <= i; ++j) K[i * dim + j] = s->P[i * n + j];
            K[i * dim + i] += s->sigma;
        }
        for (c_int r = 0; r < m; ++r) {
            for (c_int a = s->rowStart[r]; a < s->rowStart[r + 1]; ++a) {
                const c_int i = s->rowCol[a];
                const c_float ri = rho_vec[r] * s->rowVal[a];
                for (c_int b = s->rowStart[r]; b <= a; ++b) K[i * dim + s->rowCol[b]] += ri * s->rowVal[b];
            }
        }
        if (!FactorInPlace(K, s->Dinv, s->rhs, n, n)) return false;
    }
    if (s->reduced) {
        // Explicit inverse: the per-iteration solve becomes one product whose rows are independent, several times
        // faster than two dependent triangular sweeps at these sizes. Minv = L^-T D^-1 L^-1, with L^-1 (unit lower)
        // formed in the Lt buffer, which the reduced form does not otherwise use.
        c_float* Li = s->Lt;
        const c_float* Lf = s->L;
        for (c_int j = 0; j < n; ++j) {
            Li[j * n + j] = 1.0;
            for (c_int i = j + 1; i < n; ++i) {
                c_float v = 0.0;
                for (c_int k = j; k < i; ++k) v -= Lf[i * n + k] * Li[k * n + j];
                Li[i * n + j] = v;
            }
        }
        const c_int stride = s->minvStride;
        for (c_int i = 0; i < n; ++i) {
            for (c_int j = i; j < n; ++j) {
                c_float v = 0.0;
                for (c_int k = j; k < n; ++k) v += Li[k * n + i] * s->Dinv[k] * Li[k * n + j];
                s->Minv[i * stride + j] = v;
                s->Minv[j * stride + i] = v;
            }
            if (stride > n) s->Minv[i * stride + n] = 0.0;
        }
        return true;
    }
    StoreTranspose(s);
    return true;
}

namespace {

// K = lower(P) + sigma I + A' diag(rho) A into the n x n row-major k (upper part 0), in the plain form's order.
void FillReduced(const OSQPDenseLinsys* s, const c_float* rho_vec, c_float* k) {
    const c_int n = s->n;
    std::memset(k, 0, sizeof(c_float) * static_cast<size_t>(n * n));
    for (c_int i = 0; i < n; ++i) {
        for (c_int j = 0; j <= i; ++j) k[i * n + j] = s->P[i * n + j];
        k[i * n + i] += s->sigma;
    }
    if (s->singleEntryRows) {
        // Row r's one entry is entry r: it adds to its column's diagonal only.
        for (c_int r = 0; r < s->m; ++r) {
            const c_int i = s->rowCol[r];
            const c_float ri = rho_vec[r] * s->rowVal[r];
            k[i * n + i] += ri * s->rowVal[r];
        }
        return;
    }
    for (c_int r = 0; r < s->m; ++r) {
        for (c_int a = s->rowStart[r]; a < s->rowStart[r + 1]; ++a) {
            const c_int i = s->rowCol[a];
            const c_float ri = rho_vec[r] * s->rowVal[a];
            for (c_int b = s->rowStart[r]; b <= a; ++b) k[i * n + s->rowCol[b]] += ri * s->rowVal[b];
        }
    }
}

// The reduced form's factorisation for kN variables, the plain form's operations with the loops unrolled. The
// convexity test of P + sigma I and the factor of the reduced matrix are independent chains of divisions: at a
// set-up they go column by column together, the test in L (where the plain form runs it), the factor in a local
// copy that then takes L's place; every array ends as the plain form leaves it, also on a failed pivot.
template <int kN>
bool FactorReducedFixed(OSQPDenseLinsys* s, const c_float* rho_vec) {
    c_float* L = s->L;
    c_float* Dinv = s->Dinv;
    if (s->convexChecked) {
        FillReduced(s, rho_vec, L);
#pragma GCC unroll 16
        for (int j = 0; j < kN; ++j) {
            if (!FactorColumn<kN>(L, Dinv, s->rhs, j)) return false;
        }
    } else {
        c_float k[kN * kN];
        c_float dinv[kN];
        c_float w[kN];
        std::memset(L, 0, sizeof(c_float) * kN * kN);
        for (int i = 0; i < kN; ++i) {
            for (int j = 0; j <= i; ++j) L[i * kN + j] = s->P[i * kN + j];
            L[i * kN + i] += s->sigma;
        }
        FillReduced(s, rho_vec, k);
        std::memcpy(w, s->rhs, sizeof(w));
        int failed = kN;  // first column whose pivot the reduced factor refused
#pragma GCC unroll 16
        for (int j = 0; j < kN; ++j) {
            if (!FactorColumn<kN>(L, Dinv, s->rhs, j)) return false;
            if (failed == kN && !FactorColumn<kN>(k, dinv, w, j)) failed = j;
        }
        s->convexChecked = true;
        std::memcpy(L, k, sizeof(k));
        std::memcpy(Dinv, dinv, sizeof(c_float) * static_cast<size_t>(failed));
        std::memcpy(s->rhs, w, sizeof(c_float) * static_cast<size_t>(failed == kN ? kN : failed));
        if (failed < kN) return false;
    }
    // Minv = L^-T D^-1 L^-1, L^-1 formed in Lt.
    c_float* Li = s->Lt;
    const c_float* Lf = L;
#pragma GCC unroll 16
    for (int j = 0; j < kN; ++j) {
        Li[j * kN + j] = 1.0;
#pragma GCC unroll 16
        for (int i = j + 1; i < kN; ++i) {
            c_float v = 0.0;
#pragma GCC unroll 16
            for (int k = j; k < i; ++k) v -= Lf[i * kN + k] * Li[k * kN + j];
            Li[i * kN + j] = v;
        }
    }
    constexpr int kStride = kN + (kN & 1);
#pragma GCC unroll 16
    for (int i = 0; i < kN; ++i) {
#pragma GCC unroll 16
        for (int j = i; j < kN; ++j) {
            c_float v = 0.0;
#pragma GCC unroll 16
            for (int k = j; k < kN; ++k) v += Li[k * kN + i] * Dinv[k] * Li[k * kN + j];
            s->Minv[i * kStride + j] = v;
            s->Minv[j * kStride + i] = v;
        }
        if (kStride > kN) s->Minv[i * kStride + kN] = 0.0;
    }
    return true;
}

}  // namespace

bool FactorKkt(OSQPDenseLinsys* s, const c_float* rho_vec, const c_float* rho_inv_vec) {
    c_float rhoMax = 0.0;
    for (c_int r = 0; r < s->m; ++r) rhoMax = rho_vec[r] > rhoMax ? rho_vec[r] : rhoMax;
    const bool reduced = !s->kktCapable || rhoMax <= kReducedRhoMax;
    // Unrolled, a size's factorisation takes about n^3 / 2 instructions of code: beyond 8 variables (not the
    // engine's windows) the plain form.
    if (!reduced || s->n > 8) return FactorKktPlain(s, rho_vec, rho_inv_vec);
    s->reduced = true;
    s->dim = s->n;
    switch (s->n) {
#define RUVOV3_REDUCED_FACTOR(N) \
    case N:                      \
        return FactorReducedFixed<N>(s, rho_vec);
        RUVOV3_REDUCED_FACTOR(1)
        RUVOV3_REDUCED_FACTOR(2)
        RUVOV3_REDUCED_FACTOR(3)
        RUVOV3_REDUCED_FACTOR(4)
        RUVOV3_REDUCED_FACTOR(5)
        RUVOV3_REDUCED_FACTOR(6)
        RUVOV3_REDUCED_FACTOR(7)
        RUVOV3_REDUCED_FACTOR(8)
#undef RUVOV3_REDUCED_FACTOR
        default:
            return FactorKktPlain(s, rho_vec, rho_inv_vec);
    }
}

void SolveKkt(OSQPDenseLinsys* s, c_float* xz, const c_float* z_prev, const c_float* y, const c_float* rho_inv_vec) {
    const c_int n = s->n;
    SolveInPlace(s, xz);
    for (c_int i = 0; i < s->m; ++i) xz[n + i] = z_prev[i] + rho_inv_vec[i] * (xz[n + i] - y[i]);
}

void MultiplyP(const OSQPDenseLinsys* s, const c_float* x, c_float* out) { MultiplyDense(s->P, s->n, x, out); }

void MultiplyA(const OSQPDenseLinsys* s, const c_float* x, c_float* out) {
    if (s->singleEntryRows) {
        // The row loop's 0 + a x of each row's one entry.
        for (c_int r = 0; r < s->m; ++r) out[r] = 0.0 + s->rowVal[r] * x[s->rowCol[r]];
        return;
    }
    for (c_int r = 0; r < s->m; ++r) {
        c_float v = 0.0;
        for (c_int a = s->rowStart[r]; a < s->rowStart[r + 1]; ++a) v += s->rowVal[a] * x[s->rowCol[a]];
        out[r] = v;
    }
}

void MultiplyAt(const OSQPDenseLinsys* s, const c_float* y, c_float* out) {
    for (c_int j = 0; j < s->n; ++j) out[j] = 0.0;
    if (s->singleEntryRows) {
        for (c_int r = 0; r < s->m; ++r) out[s->rowCol[r]] += y[r] * s->rowVal[r];
        return;
    }
    for (c_int r = 0; r < s->m; ++r) {
        const c_float t = y[r];
        for (c_int a = s->rowStart[r]; a < s->rowStart[r + 1]; ++a) out[s->rowCol[a]] += t * s->rowVal[a];
    }
}

}  // namespace ruvov3solver
