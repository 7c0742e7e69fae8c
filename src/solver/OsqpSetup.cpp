// Settings defaults, data and settings validation, workspace setup with scaling, warm start and cleanup.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "logging/EisLog.h"
#include "solver/OsqpInternal.h"

using namespace ruvov3solver;

namespace {

// Everything one workspace owns: the public records and two arenas for the vectors and matrices.
struct WorkspaceBlock {
    OSQPWorkspace work;  // first member: the block is found from the workspace pointer
    OSQPData data;
    OSQPSettings settings;
    OSQPScaling scaling;
    OSQPSolution solution;
    OSQPInfo info;
    OSQPDenseLinsys linsys;
    c_float* floats;
    c_int* ints;
    c_int floatCapacity;  // entries of floats and ints, for osqp_setup_reuse
    c_int intCapacity;
};

// Arena sizes of a program with n variables and m rows.
// n-vectors: q, x, x_prev, Px, Aty, Atdelta_y, delta_x, Pdelta_x, D, Dinv, solution x;
// m-vectors: l, u, rho, 1/rho, y, z, z_prev, Ax, delta_y, Adelta_x, E, Einv, solution y; xz_tilde (n + m);
// P (n x n), A (m x n, only to gather the non-zeros by rows) and its non-zeros by rows and by columns (at most m n
// each), L and Lt (dim x dim), Dinv and rhs (dim), the inverse of the reduced matrix (n x (n + 1)).
// Ints: constr_type (m), row starts (m + 1), column of each non-zero of A (at most m n), column starts (n + 1),
// row of each non-zero (m n), column fill cursors (n).
struct ArenaSizes {
    c_int floats;
    c_int ints;
};
ArenaSizes ArenaSizesOf(c_int n, c_int m) {
    const c_int dim = n + m <= kDenseKktMaxSize ? n + m : n;
    ArenaSizes a;
    a.floats = 11 * n + 13 * m + (n + m) + n * n + 2 * m * n + 2 * dim * dim + 2 * dim + n * (n + 1) + m * n;
    a.ints = m + (m + 1) + m * n + (n + 1) + m * n + n;
    return a;
}

c_int FillWorkspace(WorkspaceBlock* block, const OSQPData* data, const OSQPSettings* settings);

// Messages follow 0.6's "ERROR in <function>: <text>" lines.
#define SOLVER_ERROR(where, fmt, ...) EIS_LOGD(SWITCH_GENERAL, "ERROR in " where ": " fmt, ##__VA_ARGS__)

bool ValidCsc(const csc* M) {
    if (M->p == nullptr || (M->p[M->n] > 0 && (M->i == nullptr || M->x == nullptr)) || M->p[0] != 0) return false;
    for (c_int j = 0; j < M->n; ++j) {
        if (M->p[j + 1] < M->p[j]) return false;
        for (c_int k = M->p[j]; k < M->p[j + 1]; ++k) {
            if (M->i[k] < 0 || M->i[k] >= M->m) return false;
        }
    }
    return true;
}

bool ValidateData(const OSQPData* data) {
    if (data == nullptr) {
        SOLVER_ERROR("validate_data", "Missing data");
        return false;
    }
    if (data->P == nullptr) {
        SOLVER_ERROR("validate_data", "Missing matrix P");
        return false;
    }
    if (data->A == nullptr) {
        SOLVER_ERROR("validate_data", "Missing matrix A");
        return false;
    }
    if (data->q == nullptr) {
        SOLVER_ERROR("validate_data", "Missing vector q");
        return false;
    }
    if (data->l == nullptr) {
        SOLVER_ERROR("validate_data", "Missing vector l");
        return false;
    }
    if (data->u == nullptr) {
        SOLVER_ERROR("validate_data", "Missing vector u");
        return false;
    }
    if (data->n <= 0 || data->m < 0) {
        SOLVER_ERROR("validate_data", "n must be positive and m nonnegative; n = %lld, m = %lld", data->n, data->m);
        return false;
    }
    if (data->P->m != data->n || data->P->n != data->n) {
        SOLVER_ERROR("validate_data", "P does not have dimension n x n with n = %lld", data->n);
        return false;
    }
    if (!ValidCsc(data->P)) {
        SOLVER_ERROR("validate_data", "P has an invalid column pointer or row index");
        return false;
    }
    for (c_int j = 0; j < data->n; ++j) {
        for (c_int k = data->P->p[j]; k < data->P->p[j + 1]; ++k) {
            if (data->P->i[k] > j) {
                SOLVER_ERROR("validate_data", "P is not upper triangular");
                return false;
            }
        }
    }
    if (data->A->m != data->m || data->A->n != data->n) {
        SOLVER_ERROR("validate_data", "A does not have dimension %lld x %lld", data->m, data->n);
        return false;
    }
    if (!ValidCsc(data->A)) {
        SOLVER_ERROR("validate_data", "A has an invalid column pointer or row index");
        return false;
    }
    for (c_int i = 0; i < data->m; ++i) {
        if (data->l[i] > data->u[i]) {
            SOLVER_ERROR("validate_data", "Lower bound at index %lld is greater than upper bound: %.4e > %.4e", i,
                         data->l[i], data->u[i]);
            return false;
        }
    }
    return true;
}

// The C caller may store any int in the enum field; read it as the int it is.
int LinsysSolverValue(const OSQPSettings* s) {
    static_assert(sizeof(s->linsys_solver) == sizeof(int), "enum field holds an int");
    int v;
    std::memcpy(&v, &s->linsys_solver, sizeof(v));
    return v;
}

bool ValidateSettings(const OSQPSettings* s) {
    if (s == nullptr) {
        SOLVER_ERROR("validate_settings", "Missing settings!");
        return false;
    }
#define CHECK_SETTING(bad, text)                     \
    do {                                             \
        if (bad) {                                   \
            SOLVER_ERROR("validate_settings", text); \
            return false;                            \
        }                                            \
    } while (0)
    CHECK_SETTING(s->scaling < 0, "scaling must be nonnegative");
    CHECK_SETTING(s->adaptive_rho != 0 && s->adaptive_rho != 1, "adaptive_rho must be either 0 or 1");
    CHECK_SETTING(s->adaptive_rho_interval < 0, "adaptive_rho_interval must be nonnegative");
    CHECK_SETTING(!(s->adaptive_rho_fraction > 0.0), "adaptive_rho_fraction must be positive");
    CHECK_SETTING(!(s->adaptive_rho_tolerance >= 1.0), "adaptive_rho_tolerance must be >= 1");
    CHECK_SETTING(s->polish_refine_iter <= 0, "polish_refine_iter must be positive");
    CHECK_SETTING(!(s->rho > 0.0), "rho must be positive");
    CHECK_SETTING(!(s->sigma > 0.0), "sigma must be positive");
    CHECK_SETTING(!(s->delta > 0.0), "delta must be positive");
    CHECK_SETTING(s->max_iter <= 0, "max_iter must be positive");
    CHECK_SETTING(!(s->eps_abs >= 0.0), "eps_abs must be nonnegative");
    CHECK_SETTING(!(s->eps_rel >= 0.0), "eps_rel must be nonnegative");
    // 0 is accepted; the messages keep 0.6's word "positive".
    CHECK_SETTING(!(s->eps_prim_inf >= 0.0), "eps_prim_inf must be positive");
    CHECK_SETTING(!(s->eps_dual_inf >= 0.0), "eps_dual_inf must be positive");
    CHECK_SETTING(!(s->alpha > 0.0 && s->alpha < 2.0), "alpha must be strictly between 0 and 2");
    CHECK_SETTING(LinsysSolverValue(s) != QDLDL_SOLVER && LinsysSolverValue(s) != MKL_PARDISO_SOLVER,
                  "linsys_solver not recognized");
    CHECK_SETTING(s->verbose != 0 && s->verbose != 1, "verbose must be either 0 or 1");
    CHECK_SETTING(s->scaled_termination != 0 && s->scaled_termination != 1, "scaled_termination must be either 0 or 1");
    CHECK_SETTING(s->check_termination < 0, "check_termination must be nonnegative");
    CHECK_SETTING(s->warm_start != 0 && s->warm_start != 1, "warm_start must be either 0 or 1");
    CHECK_SETTING(s->polish != 0 && s->polish != 1, "polish must be either 0 or 1");
    CHECK_SETTING(!(s->time_limit >= 0.0), "time_limit must be nonnegative");
#undef CHECK_SETTING
    return true;
}

inline c_float Max(c_float a, c_float b) { return a > b ? a : b; }

c_float LimitScaling(c_float v) {
    if (v < kMinScaling) return 1.0;
    if (v > kMaxScaling) return kMaxScaling;
    return v;
}

c_float ClampBound(c_float v) {
    if (v > OSQP_INFTY) return OSQP_INFTY;
    if (v < -OSQP_INFTY) return -OSQP_INFTY;
    return v;
}

// Rows 2j and 2j + 1 hold variable j's single entries (then any single-entry rows): each column's maximum meets
// the column's value, then its rows in row order, as the row-order loop does; two columns a step.
void ColumnMaximaOfPairedRows(const c_float* val, const c_int* col, c_int m, c_int n, c_float* d) {
    c_int j = 0;
#if defined(__SSE2__)
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    for (; j + 2 <= n; j += 2) {
        const __m128d a0 = _mm_and_pd(_mm_loadu_pd(val + 2 * j), absMask);
        const __m128d a1 = _mm_and_pd(_mm_loadu_pd(val + 2 * j + 2), absMask);
        // max_pd(v, a) is v > a ? v : a, Max's operand order.
        const __m128d v = _mm_max_pd(_mm_loadu_pd(d + j), _mm_unpacklo_pd(a0, a1));
        _mm_storeu_pd(d + j, _mm_max_pd(v, _mm_unpackhi_pd(a0, a1)));
    }
#endif
    for (; j < n; ++j) d[j] = Max(Max(d[j], std::fabs(val[2 * j])), std::fabs(val[2 * j + 1]));
    for (c_int r = 2 * n; r < m; ++r) d[col[r]] = Max(d[col[r]], std::fabs(val[r]));
}

// rowVal_r *= e_r d_(column of r): the paired rows by variable (no column look-up), then the rest in row order. The
// expression is the plain loop's: where both factors are NaN, which NaN the product keeps is the compiler's choice
// of operand order, so lanes written out here could differ from the plain form in another build.
void ScalePairedRows(c_float* val, const c_int* col, c_int m, c_int n, const c_float* e, const c_float* d) {
    for (c_int j = 0; j < n; ++j) {
        val[2 * j] *= e[2 * j] * d[j];
        val[2 * j + 1] *= e[2 * j + 1] * d[j];
    }
    for (c_int r = 2 * n; r < m; ++r) val[r] *= e[r] * d[col[r]];
}

// Modified Ruiz equilibration of [P A'; A 0] with cost scaling, `passes` times, on dense P and row-wise A.
// dTemp (n), eTemp (m) and colP (n) are scratch. plain: every pass in full, and single-entry rows take their
// columns' maxima through the stored ones (the reference of the current form).
void ScaleData(OSQPWorkspace* work, c_int passes, c_float* dTemp, c_float* eTemp, c_float* colP, bool plain) {
    OSQPDenseLinsys* s = work->linsys_solver;
    OSQPScaling* sc = work->scaling;
    const c_int n = s->n;
    const c_int m = s->m;
    c_float* q = work->data->q;
    c_float* P = s->P;
    const bool single = s->singleEntryRows;  // row r's entry is entry r
    const bool paired = single && s->pairedRows && !plain;
    for (c_int j = 0; j < n; ++j) sc->D[j] = 1.0;
    for (c_int i = 0; i < m; ++i) sc->E[i] = 1.0;
    sc->c = 1.0;
    for (c_int j = 0; j < n; ++j) colP[j] = 0.0;
    for (c_int i = 0; i < n; ++i) {
        for (c_int j = 0; j < n; ++j) colP[j] = Max(colP[j], std::fabs(P[i * n + j]));
    }
    // colP holds the column norms of c D P D; the cost factor of the last pass is applied to P with the next
    // pass's equilibration (pending), so P is swept once per pass.
    c_float pending = 1.0;
    for (c_int pass = 0; pass < passes; ++pass) {
        for (c_int j = 0; j < n; ++j) dTemp[j] = colP[j];
        if (single && plain) {
            for (c_int r = 0; r < m; ++r) {
                const c_float a = std::fabs(s->rowVal[r]);
                dTemp[s->rowCol[r]] = Max(dTemp[s->rowCol[r]], a);
            }
            InverseRootScales(s->rowVal, eTemp, m, true);
        } else if (paired) {
            ColumnMaximaOfPairedRows(s->rowVal, s->rowCol, m, n, dTemp);
            InverseRootScales(s->rowVal, eTemp, m, true);
        } else if (single) {
            // Consecutive rows of one column take their maximum in a register, in row order.
            for (c_int r = 0; r < m;) {
                const c_int j = s->rowCol[r];
                c_float v = dTemp[j];
                do {
                    v = Max(v, std::fabs(s->rowVal[r]));
                    ++r;
                } while (r < m && s->rowCol[r] == j);
                dTemp[j] = v;
            }
            InverseRootScales(s->rowVal, eTemp, m, true);
        } else {
            for (c_int r = 0; r < m; ++r) {
                c_float e = 0.0;
                for (c_int k = s->rowStart[r]; k < s->rowStart[r + 1]; ++k) {
                    const c_float a = std::fabs(s->rowVal[k]);
                    dTemp[s->rowCol[k]] = Max(dTemp[s->rowCol[k]], a);
                    e = Max(e, a);
                }
                eTemp[r] = 1.0 / std::sqrt(LimitScaling(e));
            }
        }
        InverseRootScales(dTemp, dTemp, n, false);
        // colP holds the column maxima of P (the first pass's loop meets each column's entries in the sweep's
        // order), times the pending cost factor; with that factor and every column factor 1 the sweep would rewrite
        // P (sums of the caller's entries, no signalling NaN) and colP with their own bits.
        bool identity = !plain && pending == 1.0;
        for (c_int j = 0; j < n && identity; ++j) identity = dTemp[j] == 1.0;
        if (!identity) SweepScaledP(P, n, pending, dTemp, colP);
        // Such a pass after the first also leaves q, D and colP with their bits (x * 1 = x: the first pass's products
        // left no signalling NaN), so its cost scaling meets the previous pass's mean and norm again and repeats
        // that pass's factor 1: only the rows change. With every row factor 1 as well the pass changes nothing,
        // and so neither does any pass after it.
        const bool settled = identity && pass > 0;
        if (settled) {
            bool unitRows = true;
            for (c_int r = 0; r < m && unitRows; ++r) unitRows = eTemp[r] == 1.0;
            if (unitRows) break;
        }
        if (paired) {
            ScalePairedRows(s->rowVal, s->rowCol, m, n, eTemp, dTemp);
        } else if (single) {
            for (c_int r = 0; r < m; ++r) s->rowVal[r] *= eTemp[r] * dTemp[s->rowCol[r]];
        } else {
            for (c_int r = 0; r < m; ++r) {
                for (c_int k = s->rowStart[r]; k < s->rowStart[r + 1]; ++k) {
                    s->rowVal[k] *= eTemp[r] * dTemp[s->rowCol[k]];
                }
            }
        }
        for (c_int r = 0; r < m; ++r) sc->E[r] *= eTemp[r];
        if (settled) continue;
        for (c_int j = 0; j < n; ++j) {
            q[j] *= dTemp[j];
            sc->D[j] *= dTemp[j];
        }

        // Cost scaling: gamma = 1 / limit(max(mean column norm of P, limit(|q|))).
        c_float meanCol = 0.0;
        for (c_int j = 0; j < n; ++j) meanCol += colP[j];
        meanCol /= static_cast<c_float>(n);
        c_float qNorm = 0.0;
        for (c_int j = 0; j < n; ++j) qNorm = Max(qNorm, std::fabs(q[j]));
        const c_float gamma = 1.0 / LimitScaling(Max(meanCol, LimitScaling(qNorm)));
        for (c_int j = 0; j < n; ++j) {
            q[j] *= gamma;
            colP[j] *= gamma;
        }
        pending = gamma;
        sc->c *= gamma;
    }
    if (pending != 1.0) {
        for (c_int k = 0; k < n * n; ++k) P[k] *= pending;
    }
    for (c_int j = 0; j < n; ++j) sc->Dinv[j] = 1.0 / sc->D[j];
    for (c_int i = 0; i < m; ++i) sc->Einv[i] = 1.0 / sc->E[i];
    sc->cinv = 1.0 / sc->c;
    for (c_int i = 0; i < m; ++i) {
        work->data->l[i] *= sc->E[i];
        work->data->u[i] *= sc->E[i];
    }
}

}  // namespace

namespace ruvov3solver {

void SweepScaledPPlain(c_float* P, c_int n, c_float pending, const c_float* d, c_float* colP) {
    for (c_int j = 0; j < n; ++j) colP[j] = 0.0;
    // Upper triangle, mirrored: P stays exactly symmetric.
    for (c_int i = 0; i < n; ++i) {
        const c_float fi = pending * d[i];
        for (c_int j = i; j < n; ++j) {
            const c_float v = P[i * n + j] * (fi * d[j]);
            P[i * n + j] = v;
            P[j * n + i] = v;
            const c_float a = std::fabs(v);
            colP[j] = Max(colP[j], a);
            colP[i] = Max(colP[i], a);
        }
    }
}

// Two entries of a row at a time, the row's own maximum in a register (the plain form's colP[i] waits on its own
// store at every entry). The products are the plain form's lane by lane; the maxima of non-negative numbers do not
// depend on their order, but Max(NaN, a) = a does: with a NaN entry the maxima are formed again in plain order.
void SweepScaledP(c_float* P, c_int n, c_float pending, const c_float* d, c_float* colP) {
#if defined(__SSE2__)
    for (c_int j = 0; j < n; ++j) colP[j] = 0.0;
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d unordered = _mm_setzero_pd();
    for (c_int i = 0; i < n; ++i) {
        const c_float fi = pending * d[i];
        const __m128d fiv = _mm_set1_pd(fi);
        c_float* row = P + i * n;
        __m128d rowMax = _mm_setzero_pd();
        c_int j = i;
        for (; j + 2 <= n; j += 2) {
            const __m128d v = _mm_mul_pd(_mm_loadu_pd(row + j), _mm_mul_pd(fiv, _mm_loadu_pd(d + j)));
            _mm_storeu_pd(row + j, v);
            _mm_storel_pd(P + j * n + i, v);
            _mm_storeh_pd(P + (j + 1) * n + i, v);
            const __m128d a = _mm_and_pd(v, absMask);
            unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(a, a));
            _mm_storeu_pd(colP + j, _mm_max_pd(_mm_loadu_pd(colP + j), a));
            rowMax = _mm_max_pd(rowMax, a);
        }
        c_float m = Max(_mm_cvtsd_f64(rowMax), _mm_cvtsd_f64(_mm_unpackhi_pd(rowMax, rowMax)));
        for (; j < n; ++j) {
            const c_float v = row[j] * (fi * d[j]);
            row[j] = v;
            P[j * n + i] = v;
            const c_float a = std::fabs(v);
            if (a != a) unordered = _mm_castsi128_pd(_mm_set1_epi64x(-1));
            colP[j] = Max(colP[j], a);
            m = Max(m, a);
        }
        colP[i] = Max(colP[i], m);
    }
    if (_mm_movemask_pd(unordered) == 0) return;
    for (c_int j = 0; j < n; ++j) colP[j] = 0.0;
    for (c_int i = 0; i < n; ++i) {
        for (c_int j = i; j < n; ++j) {
            const c_float a = std::fabs(P[i * n + j]);
            colP[j] = Max(colP[j], a);
            colP[i] = Max(colP[i], a);
        }
    }
#else
    SweepScaledPPlain(P, n, pending, d, colP);
#endif
}

void InverseRootScalesPlain(const c_float* v, c_float* out, c_int len, bool absFirst) {
    for (c_int k = 0; k < len; ++k) out[k] = 1.0 / std::sqrt(LimitScaling(absFirst ? std::fabs(v[k]) : v[k]));
}

// Two at a time: limit's two comparisons as masks (NaN fails both and passes through), then sqrt and division,
// each exact per lane.
void InverseRootScales(const c_float* v, c_float* out, c_int len, bool absFirst) {
#if defined(__SSE2__)
    const __m128d mask = _mm_castsi128_pd(_mm_set1_epi64x(absFirst ? 0x7fffffffffffffffLL : -1LL));
    const __m128d lo = _mm_set1_pd(kMinScaling);
    const __m128d hi = _mm_set1_pd(kMaxScaling);
    const __m128d one = _mm_set1_pd(1.0);
    c_int k = 0;
    for (; k + 2 <= len; k += 2) {
        const __m128d a = _mm_and_pd(_mm_loadu_pd(v + k), mask);
        const __m128d below = _mm_cmplt_pd(a, lo);
        const __m128d above = _mm_cmpgt_pd(a, hi);
        __m128d x = _mm_or_pd(_mm_and_pd(above, hi), _mm_andnot_pd(above, a));
        x = _mm_or_pd(_mm_and_pd(below, one), _mm_andnot_pd(below, x));
        _mm_storeu_pd(out + k, _mm_div_pd(one, _mm_sqrt_pd(x)));
    }
    if (k < len) InverseRootScalesPlain(v + k, out + k, len - k, absFirst);
#else
    InverseRootScalesPlain(v, out, len, absFirst);
#endif
}

}  // namespace ruvov3solver

namespace {

void ClassifyRows(OSQPWorkspace* work) {
    const c_float* l = work->data->l;
    const c_float* u = work->data->u;
    for (c_int i = 0; i < work->data->m; ++i) {
        if (l[i] < -OSQP_INFTY * kMinScaling && u[i] > OSQP_INFTY * kMinScaling) {
            work->constr_type[i] = -1;
        } else if (std::fabs(u[i] - l[i]) < kRhoTol) {
            work->constr_type[i] = 1;
        } else {
            work->constr_type[i] = 0;
        }
    }
}

void SetStatus(OSQPInfo* info, c_int value, const char* text) {
    info->status_val = value;
    std::strncpy(info->status, text, sizeof(info->status) - 1);
    info->status[sizeof(info->status) - 1] = '\0';
}

// Hands out consecutive pieces of an arena.
template <typename T>
T* Take(T*& cursor, c_int count) {
    T* piece = cursor;
    cursor += count;
    return piece;
}

}  // namespace

namespace ruvov3solver {

void ScaleWorkspace(OSQPWorkspace* work, c_int passes, bool plain) {
    if (work == nullptr || passes < 1) return;
    ScaleData(work, passes, work->solution->x, work->solution->y, work->Px, plain);
}

void SetRhoVector(OSQPWorkspace* work) {
    const c_float rho = work->settings->rho;
    // Three kinds of row, three step sizes: each reciprocal is formed once.
    const c_float freeRho = kRhoMin;
    const c_float equality = kRhoEqOverRhoIneq * rho;
    const c_float freeInv = 1.0 / freeRho;
    const c_float equalityInv = 1.0 / equality;
    const c_float rhoInv = 1.0 / rho;
    for (c_int i = 0; i < work->data->m; ++i) {
        const c_int type = work->constr_type[i];
        work->rho_vec[i] = type == -1 ? freeRho : type == 1 ? equality : rho;
        work->rho_inv_vec[i] = type == -1 ? freeInv : type == 1 ? equalityInv : rhoInv;
    }
}

}  // namespace ruvov3solver

extern "C" {

void osqp_set_default_settings(OSQPSettings* settings) {
    if (settings == nullptr) return;
    settings->rho = 0.1;
    settings->sigma = 1e-6;
    settings->scaling = 10;
    settings->adaptive_rho = 1;
    settings->adaptive_rho_interval = 0;
    settings->adaptive_rho_tolerance = 5.0;
    settings->adaptive_rho_fraction = 0.4;
    settings->max_iter = 4000;
    settings->eps_abs = 1e-3;
    settings->eps_rel = 1e-3;
    settings->eps_prim_inf = 1e-4;
    settings->eps_dual_inf = 1e-4;
    settings->alpha = 1.6;
    settings->linsys_solver = QDLDL_SOLVER;
    settings->delta = 1e-6;
    settings->polish = 0;
    settings->polish_refine_iter = 3;
    settings->verbose = 1;
    settings->scaled_termination = 0;
    settings->check_termination = 25;
    settings->warm_start = 1;
    settings->time_limit = 0.0;
}

csc* csc_matrix(c_int m, c_int n, c_int nzmax, c_float* x, c_int* i, c_int* p) {
    csc* M = static_cast<csc*>(std::malloc(sizeof(csc)));
    if (M == nullptr) return nullptr;
    M->m = m;
    M->n = n;
    M->nz = -1;
    M->nzmax = nzmax;
    M->x = x;
    M->i = i;
    M->p = p;
    return M;
}

c_int osqp_setup(OSQPWorkspace** workp, const OSQPData* data, const OSQPSettings* settings) {
    if (workp == nullptr) return OSQP_WORKSPACE_NOT_INIT_ERROR;
    if (!ValidateData(data)) {
        SOLVER_ERROR("osqp_setup", "Problem data validation.");
        return OSQP_DATA_VALIDATION_ERROR;
    }
    if (!ValidateSettings(settings)) {
        SOLVER_ERROR("osqp_setup", "Solver settings validation.");
        return OSQP_SETTINGS_VALIDATION_ERROR;
    }
    if (LinsysSolverValue(settings) == MKL_PARDISO_SOLVER) {
        SOLVER_ERROR("osqp_setup", "Linear system solver not available. Tried to obtain it from shared library.");
        return OSQP_LINSYS_SOLVER_LOAD_ERROR;
    }
    WorkspaceBlock* block = new (std::nothrow) WorkspaceBlock();
    if (block == nullptr) {
        SOLVER_ERROR("osqp_setup", "Memory allocation.");
        return OSQP_MEM_ALLOC_ERROR;
    }
    *workp = &block->work;
    const ArenaSizes sizes = ArenaSizesOf(data->n, data->m);
    block->floats = new (std::nothrow) c_float[static_cast<size_t>(sizes.floats)];
    block->ints = new (std::nothrow) c_int[static_cast<size_t>(sizes.ints)];
    if (block->floats == nullptr || block->ints == nullptr) {
        SOLVER_ERROR("osqp_setup", "Memory allocation.");
        return OSQP_MEM_ALLOC_ERROR;
    }
    block->floatCapacity = sizes.floats;
    block->intCapacity = sizes.ints;
    return FillWorkspace(block, data, settings);
}

}  // extern "C"

namespace {

// Everything setup does after the arenas exist; the records of block are all zero on entry.
c_int FillWorkspace(WorkspaceBlock* block, const OSQPData* data, const OSQPSettings* settings) {
    OSQPWorkspace* work = &block->work;
    work->data = &block->data;
    work->settings = &block->settings;
    work->scaling = &block->scaling;
    work->solution = &block->solution;
    work->info = &block->info;
    work->linsys_solver = &block->linsys;

    const c_int n = data->n;
    const c_int m = data->m;
    OSQPDenseLinsys* s = work->linsys_solver;
    s->n = n;
    s->m = m;
    s->kktCapable = n + m <= kDenseKktMaxSize;
    const c_int dim = s->kktCapable ? n + m : n;  // capacity of the factor
    c_float* f = block->floats;
    work->data->n = n;
    work->data->m = m;
    work->data->P = nullptr;
    work->data->A = nullptr;
    work->data->q = Take(f, n);
    work->x = Take(f, n);
    work->x_prev = Take(f, n);
    work->Px = Take(f, n);
    work->Aty = Take(f, n);
    work->Atdelta_y = Take(f, n);
    work->delta_x = Take(f, n);
    work->Pdelta_x = Take(f, n);
    work->scaling->D = Take(f, n);
    work->scaling->Dinv = Take(f, n);
    work->solution->x = Take(f, n);
    work->data->l = Take(f, m);
    work->data->u = Take(f, m);
    work->rho_vec = Take(f, m);
    work->rho_inv_vec = Take(f, m);
    work->y = Take(f, m);
    work->z = Take(f, m);
    work->z_prev = Take(f, m);
    work->Ax = Take(f, m);
    work->delta_y = Take(f, m);
    work->Adelta_x = Take(f, m);
    work->scaling->E = Take(f, m);
    work->scaling->Einv = Take(f, m);
    work->solution->y = Take(f, m);
    work->xz_tilde = Take(f, n + m);
    s->P = Take(f, n * n);
    // Vectors and P start at zero (A too where the dense copy is built); the rest is written before it is read.
    std::memset(block->floats, 0, sizeof(c_float) * static_cast<size_t>(f - block->floats));
    s->A = Take(f, m * n);
    s->rowVal = Take(f, m * n);
    s->colVal = Take(f, m * n);
    s->L = Take(f, dim * dim);
    s->Lt = Take(f, dim * dim);
    s->Dinv = Take(f, dim);
    s->rhs = Take(f, dim);
    s->minvStride = n + (n & 1);
    s->Minv = Take(f, n * (n + 1));
    c_int* ip = block->ints;
    work->constr_type = Take(ip, m);
    s->rowStart = Take(ip, m + 1);
    s->rowCol = Take(ip, m * n);
    s->colStart = Take(ip, n + 1);
    s->colRow = Take(ip, m * n);
    s->colFill = Take(ip, n);

    *work->settings = *settings;
    work->settings->rho = std::fmin(std::fmax(settings->rho, kRhoMin), kRhoMax);
    s->sigma = work->settings->sigma;
    s->nnzP = data->P->p[n];
    s->nnzA = data->A->p[n];

    // Full symmetric P from its upper triangle; repeated entries add up.
    for (c_int j = 0; j < n; ++j) {
        for (c_int k = data->P->p[j]; k < data->P->p[j + 1]; ++k) {
            const c_int i = data->P->i[k];
            s->P[i * n + j] += data->P->x[k];
            if (i != j) s->P[j * n + i] += data->P->x[k];
        }
    }
    // A's rows straight from its columns where the dense copy would hold each stored entry once; else through it.
    if (!BuildRowFormFromColumns(s, data->A->p, data->A->i, data->A->x)) {
        std::memset(s->A, 0, sizeof(c_float) * static_cast<size_t>(m * n));
        for (c_int j = 0; j < n; ++j) {
            for (c_int k = data->A->p[j]; k < data->A->p[j + 1]; ++k) s->A[data->A->i[k] * n + j] += data->A->x[k];
        }
        BuildRowForm(s);
    }
    std::memcpy(work->data->q, data->q, sizeof(c_float) * static_cast<size_t>(n));
    for (c_int i = 0; i < m; ++i) {
        work->data->l[i] = ClampBound(data->l[i]);
        work->data->u[i] = ClampBound(data->u[i]);
    }

    // The solution vectors serve as scratch while scaling; they are overwritten by every solve.
    ScaleData(work, work->settings->scaling, work->solution->x, work->solution->y, work->Px, false);
    BuildColumnForm(s);
    ClassifyRows(work);
    SetRhoVector(work);
    if (!FactorKkt(s, work->rho_vec, work->rho_inv_vec)) {
        SOLVER_ERROR("LDL_factor",
                     "Error in KKT matrix LDL factorization when computing the nonzero elements. The problem seems "
                     "to be non-convex");
        SOLVER_ERROR("osqp_setup", "KKT matrix factorization. The problem seems to be non-convex.");
        return OSQP_NONCVX_ERROR;
    }

    std::memset(work->solution->x, 0, sizeof(c_float) * static_cast<size_t>(n));
    std::memset(work->solution->y, 0, sizeof(c_float) * static_cast<size_t>(m));
    SetStatus(work->info, OSQP_UNSOLVED, "unsolved");
    work->info->iter = 0;
    work->info->status_polish = 0;
    work->info->rho_updates = 0;
    work->info->rho_estimate = work->settings->rho;
    work->first_run = 1;
    work->summary_printed = 0;
    return 0;
}

}  // namespace

extern "C" {

c_int osqp_setup_reuse(OSQPWorkspace* work, const OSQPData* data, const OSQPSettings* settings) {
    if (work == nullptr) return OSQP_WORKSPACE_NOT_INIT_ERROR;
    if (!ValidateData(data)) {
        SOLVER_ERROR("osqp_setup", "Problem data validation.");
        return OSQP_DATA_VALIDATION_ERROR;
    }
    if (!ValidateSettings(settings)) {
        SOLVER_ERROR("osqp_setup", "Solver settings validation.");
        return OSQP_SETTINGS_VALIDATION_ERROR;
    }
    if (LinsysSolverValue(settings) == MKL_PARDISO_SOLVER) {
        SOLVER_ERROR("osqp_setup", "Linear system solver not available. Tried to obtain it from shared library.");
        return OSQP_LINSYS_SOLVER_LOAD_ERROR;
    }
    WorkspaceBlock* block = reinterpret_cast<WorkspaceBlock*>(work);
    const ArenaSizes sizes = ArenaSizesOf(data->n, data->m);
    if (block->floats == nullptr || block->ints == nullptr || sizes.floats > block->floatCapacity ||
        sizes.ints > block->intCapacity) {
        SOLVER_ERROR("osqp_setup", "Memory allocation.");
        return OSQP_MEM_ALLOC_ERROR;
    }
    // The records start from zero as a new block does; the arenas are rewritten before they are read.
    WorkspaceBlock fresh{};
    fresh.floats = block->floats;
    fresh.ints = block->ints;
    fresh.floatCapacity = block->floatCapacity;
    fresh.intCapacity = block->intCapacity;
    *block = fresh;
    return FillWorkspace(block, data, settings);
}

c_int osqp_cleanup(OSQPWorkspace* work) {
    if (work == nullptr) return 0;
    WorkspaceBlock* block = reinterpret_cast<WorkspaceBlock*>(work);
    delete[] block->floats;
    delete[] block->ints;
    delete block;
    return 0;
}

c_int osqp_warm_start_x(OSQPWorkspace* work, const c_float* x) {
    if (work == nullptr) return OSQP_WORKSPACE_NOT_INIT_ERROR;
    work->settings->warm_start = 1;
    if (x == nullptr) return 0;
    for (c_int j = 0; j < work->data->n; ++j) work->x[j] = work->scaling->Dinv[j] * x[j];
    MultiplyA(work->linsys_solver, work->x, work->z);
    return 0;
}

c_int osqp_warm_start_y(OSQPWorkspace* work, const c_float* y) {
    if (work == nullptr) return OSQP_WORKSPACE_NOT_INIT_ERROR;
    work->settings->warm_start = 1;
    if (y == nullptr) return 0;
    for (c_int i = 0; i < work->data->m; ++i) work->y[i] = work->scaling->c * work->scaling->Einv[i] * y[i];
    return 0;
}

c_int osqp_warm_start(OSQPWorkspace* work, const c_float* x, const c_float* y) {
    if (work == nullptr) return OSQP_WORKSPACE_NOT_INIT_ERROR;
    osqp_warm_start_x(work, x);
    osqp_warm_start_y(work, y);
    return 0;
}

}  // extern "C"
