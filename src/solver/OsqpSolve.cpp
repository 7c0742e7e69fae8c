// ADMM iterations, termination checks, infeasibility certificates, adaptive step size and the stored solution.
#include <cmath>
#include <cstring>
#include <limits>

#include "logging/EisLog.h"
#include "solver/OsqpInternal.h"

using namespace ruvov3solver;

namespace {

// Plain comparisons: these run per iteration, and std::fmax is an out-of-line call on some targets.
inline c_float Max(c_float a, c_float b) { return a > b ? a : b; }
inline c_float Min(c_float a, c_float b) { return a < b ? a : b; }

c_float NormInf(const c_float* v, c_int len) {
    c_float r = 0.0;
    for (c_int k = 0; k < len; ++k) r = Max(r, std::fabs(v[k]));
    return r;
}

// max |w_k v_k|
c_float ScaledNormInf(const c_float* w, const c_float* v, c_int len) {
    c_float r = 0.0;
    for (c_int k = 0; k < len; ++k) r = Max(r, std::fabs(w[k] * v[k]));
    return r;
}

void SetStatus(OSQPInfo* info, c_int value) {
    const char* text = "unsolved";
    switch (value) {
        case OSQP_SOLVED:
            text = "solved";
            break;
        case OSQP_SOLVED_INACCURATE:
            text = "solved inaccurate";
            break;
        case OSQP_MAX_ITER_REACHED:
            text = "maximum iterations reached";
            break;
        case OSQP_PRIMAL_INFEASIBLE:
            text = "primal infeasible";
            break;
        case OSQP_PRIMAL_INFEASIBLE_INACCURATE:
            text = "primal infeasible inaccurate";
            break;
        case OSQP_DUAL_INFEASIBLE:
            text = "dual infeasible";
            break;
        case OSQP_DUAL_INFEASIBLE_INACCURATE:
            text = "dual infeasible inaccurate";
            break;
        case OSQP_SIGINT:
            text = "interrupted by user";
            break;
        case OSQP_TIME_LIMIT_REACHED:
            text = "run time limit reached";
            break;
        case OSQP_NON_CVX:
            text = "problem non convex";
            break;
        default:
            break;
    }
    info->status_val = value;
    std::strncpy(info->status, text, sizeof(info->status) - 1);
    info->status[sizeof(info->status) - 1] = '\0';
}

// The relaxed z, its projection onto [l, u] and the dual step of row r (or of rows r and r + 1 at once), from the
// row's (A x tilde) value ax and its previous z zp; the dual step dy is stored only when a check will read it. The
// projection selects, no branch: rows switch between active and inactive.
struct RowUpdate {
    c_float alpha;
    c_float beta;  // 1 - alpha
    const c_float* l;
    const c_float* u;
    const c_float* rho;
    const c_float* rhoInv;
    c_float* z;
    c_float* y;
    c_float* dy;

    template <bool kKeepSteps>
    void Pair(c_int r, V2 ax, V2 zp) const {
        const V2 zr = V2{alpha, alpha} * ax + V2{beta, beta} * zp;
        const V2 yv = Load2(y + r);
        V2 zc = zr + Load2(rhoInv + r) * yv;
        const V2 ur = Load2(u + r);
        const V2 lr = Load2(l + r);
        zc = zc < ur ? zc : ur;
        zc = zc > lr ? zc : lr;
        const V2 d = Load2(rho + r) * (zr - zc);
        Store2(z + r, zc);
        if (kKeepSteps) Store2(dy + r, d);
        Store2(y + r, yv + d);
    }

    template <bool kKeepSteps>
    void One(c_int r, c_float ax, c_float zp) const {
        const c_float zr = alpha * ax + beta * zp;
        c_float zc = zr + rhoInv[r] * y[r];
        zc = zc < u[r] ? zc : u[r];
        zc = zc > l[r] ? zc : l[r];
        const c_float d = rho[r] * (zr - zc);
        z[r] = zc;
        if (kKeepSteps) dy[r] = d;
        y[r] += d;
    }
};

RowUpdate MakeRowUpdate(OSQPWorkspace* work) {
    const c_float alpha = work->settings->alpha;
    return RowUpdate{alpha,   1.0 - alpha, work->data->l, work->data->u, work->rho_vec, work->rho_inv_vec,
                     work->z, work->y,     work->delta_y};
}

// One relaxed ADMM step on the reduced system, fused into few passes: at these sizes loop overhead, not arithmetic,
// sets the cost. The right side is sigma x_prev - q + A' (rho z_prev - y); z tilde = A x tilde.
void IterateReduced(OSQPWorkspace* work) {
    OSQPDenseLinsys* s = work->linsys_solver;
    const c_int n = s->n;
    const c_int m = s->m;
    const c_float alpha = work->settings->alpha;
    const c_float beta = 1.0 - alpha;
    const c_float sigma = work->settings->sigma;
    const c_int* __restrict rowStart = s->rowStart;
    const c_int* __restrict rowCol = s->rowCol;
    const c_float* __restrict rowVal = s->rowVal;
    const c_int* __restrict colStart = s->colStart;
    const c_int* __restrict colRow = s->colRow;
    const c_float* __restrict colVal = s->colVal;
    const c_float* __restrict q = work->data->q;
    const c_float* __restrict rho = work->rho_vec;
    c_float* __restrict x = work->x;
    c_float* __restrict xPrev = work->x_prev;
    c_float* __restrict z = work->z;
    c_float* __restrict zPrev = work->z_prev;
    c_float* __restrict y = work->y;
    c_float* __restrict dx = work->delta_x;
    c_float* __restrict w = s->rhs;
    c_float* __restrict xt = work->xz_tilde;
    c_float* __restrict t = work->xz_tilde + n;  // rho z_prev - y
    const bool single = s->singleEntryRows;

    // Rows go two at a time: the element-wise steps are the same operations as one at a time.
    for (c_int j = 0; j < n; ++j) {
        xPrev[j] = x[j];
        w[j] = sigma * x[j] - q[j];
    }
    c_int r = 0;
    if (single) {
        // Every row of A holds one entry (bounds on single variables): row r's entry is entry r, and A' t is
        // gathered while t is formed.
        for (; r + 2 <= m; r += 2) {
            const V2 zv = Load2(z + r);
            Store2(zPrev + r, zv);
            const V2 tv = Load2(rho + r) * zv - Load2(y + r);
            w[rowCol[r]] += rowVal[r] * tv[0];
            w[rowCol[r + 1]] += rowVal[r + 1] * tv[1];
        }
        for (; r < m; ++r) {
            zPrev[r] = z[r];
            w[rowCol[r]] += rowVal[r] * (rho[r] * z[r] - y[r]);
        }
    } else {
        for (; r + 2 <= m; r += 2) {
            const V2 zv = Load2(z + r);
            Store2(zPrev + r, zv);
            Store2(t + r, Load2(rho + r) * zv - Load2(y + r));
        }
        for (; r < m; ++r) {
            zPrev[r] = z[r];
            t[r] = rho[r] * z[r] - y[r];
        }
        // A' t by columns: each sum stays in a register.
        for (c_int j = 0; j < n; ++j) {
            c_float v = w[j];
            for (c_int k = colStart[j]; k < colStart[j + 1]; ++k) v += colVal[k] * t[colRow[k]];
            w[j] = v;
        }
    }
    MultiplyInverse(s, w, xt);
    for (c_int j = 0; j < n; ++j) {
        const c_float xn = alpha * xt[j] + beta * xPrev[j];
        dx[j] = xn - xPrev[j];
        x[j] = xn;
    }
    auto rowTimesXt = [&](c_int row) {
        if (single) return rowVal[row] * xt[rowCol[row]];
        c_float a = 0.0;
        for (c_int k = rowStart[row]; k < rowStart[row + 1]; ++k) a += rowVal[k] * xt[rowCol[k]];
        return a;
    };
    const RowUpdate rows = MakeRowUpdate(work);
    for (r = 0; r + 2 <= m; r += 2) rows.Pair<true>(r, V2{rowTimesXt(r), rowTimesXt(r + 1)}, Load2(zPrev + r));
    for (; r < m; ++r) rows.One<true>(r, rowTimesXt(r), zPrev[r]);
}

// The reduced step for at most 2 kPairs variables and single-entry rows, the engine's programs: the right side and
// x tilde stay in local arrays and registers, x and z are read as the previous iterates before they are
// overwritten (no copies), and the steps dx, dy are stored only when a check will read them (kKeepSteps).
// The arithmetic is that of IterateReduced, operation for operation. kN > 0 fixes the variable count at compile
// time (the loops over the variables unrolled, the same operations); kN = 0 reads it from the workspace.
template <int kPairs, bool kKeepSteps, int kN>
void IterateSmall(OSQPWorkspace* work) {
    constexpr int kMax = 2 * kPairs;
    static_assert(kN == 0 || (kN <= kMax && kN > kMax - 2), "kN fits kPairs");
    const OSQPDenseLinsys* s = work->linsys_solver;
    const c_int n = kN > 0 ? kN : s->n;
    const c_int m = s->m;
    const c_float alpha = work->settings->alpha;
    const c_float beta = 1.0 - alpha;
    const c_float sigma = work->settings->sigma;
    const c_int* __restrict col = s->rowCol;
    const c_float* __restrict val = s->rowVal;
    const c_float* __restrict q = work->data->q;
    const c_float* __restrict rho = work->rho_vec;
    const c_float* __restrict M = s->Minv;
    c_float* __restrict x = work->x;
    c_float* __restrict z = work->z;
    c_float* __restrict y = work->y;
    c_float* __restrict dx = work->delta_x;

    c_float w[kMax];
    c_int r = 0;
    const bool paired = kN > 0 && s->pairedRows;
    if (paired) {
        // Rows 2j and 2j + 1 bound variable j: w_j = ((sigma x_j - q_j) + a_2j t_2j) + a_2j+1 t_2j+1, two variables
        // a step in lanes (the same operations per lane); the rows after them in row order.
        c_int j = 0;
        for (; j + 2 <= n; j += 2) {
            const c_int r0 = 2 * j;
            const V2 t0 = Load2(rho + r0) * Load2(z + r0) - Load2(y + r0);
            const V2 t1 = Load2(rho + r0 + 2) * Load2(z + r0 + 2) - Load2(y + r0 + 2);
            const V2 a0 = Load2(val + r0);
            const V2 a1 = Load2(val + r0 + 2);
            const V2 start = V2{sigma, sigma} * Load2(x + j) - Load2(q + j);
            Store2(w + j, (start + V2{a0[0], a1[0]} * V2{t0[0], t1[0]}) + V2{a0[1], a1[1]} * V2{t0[1], t1[1]});
        }
        if (j < n) {
            const c_int r0 = 2 * j;
            const V2 tv = Load2(rho + r0) * Load2(z + r0) - Load2(y + r0);
            w[j] = ((sigma * x[j] - q[j]) + val[r0] * tv[0]) + val[r0 + 1] * tv[1];
        }
        for (r = 2 * n; r < m; ++r) w[col[r]] += val[r] * (rho[r] * z[r] - y[r]);
    } else if (kN > 0) {
        // Two rows on one column add to it in a register: the second row no longer waits on the first one's store.
        for (c_int j = 0; j < n; ++j) w[j] = sigma * x[j] - q[j];
        for (; r + 2 <= m; r += 2) {
            const V2 tv = Load2(rho + r) * Load2(z + r) - Load2(y + r);
            const c_int c0 = col[r];
            const c_int c1 = col[r + 1];
            if (c0 == c1) {
                w[c0] = (w[c0] + val[r] * tv[0]) + val[r + 1] * tv[1];
            } else {
                w[c0] += val[r] * tv[0];
                w[c1] += val[r + 1] * tv[1];
            }
        }
        for (; r < m; ++r) w[col[r]] += val[r] * (rho[r] * z[r] - y[r]);
    } else {
        for (c_int j = 0; j < n; ++j) w[j] = sigma * x[j] - q[j];
        for (; r + 2 <= m; r += 2) {
            const V2 tv = Load2(rho + r) * Load2(z + r) - Load2(y + r);
            w[col[r]] += val[r] * tv[0];
            w[col[r + 1]] += val[r + 1] * tv[1];
        }
        for (; r < m; ++r) w[col[r]] += val[r] * (rho[r] * z[r] - y[r]);
    }

    // x tilde = Minv w by columns (Minv is symmetric, rows padded to kMax with zeros).
    V2 acc[kPairs];
#pragma GCC unroll 8
    for (int p = 0; p < kPairs; ++p) acc[p] = V2{0.0, 0.0};
    for (c_int j = 0; j < n; ++j) {
        const V2 wj = {w[j], w[j]};
        const c_float* row = M + j * kMax;
#pragma GCC unroll 8
        for (int p = 0; p < kPairs; ++p) acc[p] += Load2(row + 2 * p) * wj;
    }
    c_float xt[kMax];
    std::memcpy(xt, acc, sizeof(xt));
    for (c_int j = 0; j < n; ++j) {
        const c_float xn = alpha * xt[j] + beta * x[j];
        if (kKeepSteps) dx[j] = xn - x[j];
        x[j] = xn;
    }
    const RowUpdate rows = MakeRowUpdate(work);
    r = 0;
    if (paired) {
        // Both rows of variable j read x tilde_j.
        for (; r < 2 * n; r += 2) rows.Pair<kKeepSteps>(r, V2{xt[r / 2], xt[r / 2]} * Load2(val + r), Load2(z + r));
    }
    for (; r + 2 <= m; r += 2) {
        rows.Pair<kKeepSteps>(r, V2{xt[col[r]], xt[col[r + 1]]} * Load2(val + r), Load2(z + r));
    }
    for (; r < m; ++r) rows.One<kKeepSteps>(r, val[r] * xt[col[r]], z[r]);
}

typedef void (*IterateFn)(OSQPWorkspace*);

// One relaxed ADMM step from (x, z, y) in place.
void Iterate(OSQPWorkspace* work) {
    OSQPDenseLinsys* s = work->linsys_solver;
    if (s->reduced) {
        IterateReduced(work);
        return;
    }
    const c_int n = s->n;
    const c_int m = s->m;
    const c_float alpha = work->settings->alpha;
    const c_float sigma = work->settings->sigma;
    c_float* xz = work->xz_tilde;
    std::memcpy(work->x_prev, work->x, sizeof(c_float) * static_cast<size_t>(n));
    std::memcpy(work->z_prev, work->z, sizeof(c_float) * static_cast<size_t>(m));
    for (c_int j = 0; j < n; ++j) xz[j] = sigma * work->x_prev[j] - work->data->q[j];
    for (c_int i = 0; i < m; ++i) xz[n + i] = work->z_prev[i] - work->rho_inv_vec[i] * work->y[i];
    SolveKkt(s, xz, work->z_prev, work->y, work->rho_inv_vec);
    for (c_int j = 0; j < n; ++j) {
        work->x[j] = alpha * xz[j] + (1.0 - alpha) * work->x_prev[j];
        work->delta_x[j] = work->x[j] - work->x_prev[j];
    }
    const RowUpdate rows = MakeRowUpdate(work);
    for (c_int i = 0; i < m; ++i) rows.One<true>(i, xz[n + i], work->z_prev[i]);
}

// The small step with the variable count read at run time.
IterateFn SelectSmallPlain(c_int stride, bool keepSteps) {
    switch (stride / 2) {
        case 1:
            return keepSteps ? IterateSmall<1, true, 0> : IterateSmall<1, false, 0>;
        case 2:
            return keepSteps ? IterateSmall<2, true, 0> : IterateSmall<2, false, 0>;
        case 3:
            return keepSteps ? IterateSmall<3, true, 0> : IterateSmall<3, false, 0>;
        case 4:
            return keepSteps ? IterateSmall<4, true, 0> : IterateSmall<4, false, 0>;
        case 5:
            return keepSteps ? IterateSmall<5, true, 0> : IterateSmall<5, false, 0>;
        case 6:
            return keepSteps ? IterateSmall<6, true, 0> : IterateSmall<6, false, 0>;
        case 7:
            return keepSteps ? IterateSmall<7, true, 0> : IterateSmall<7, false, 0>;
        default:
            return keepSteps ? IterateSmall<8, true, 0> : IterateSmall<8, false, 0>;
    }
}

// The small step with the variable count fixed at compile time, n from 1 to 16.
IterateFn SelectSmallFixed(c_int n, bool keepSteps) {
    switch (n) {
#define RUVOV3_SMALL_STEP(N) \
    case N:                  \
        return keepSteps ? IterateSmall<(N + 1) / 2, true, N> : IterateSmall<(N + 1) / 2, false, N>;
        RUVOV3_SMALL_STEP(1)
        RUVOV3_SMALL_STEP(2)
        RUVOV3_SMALL_STEP(3)
        RUVOV3_SMALL_STEP(4)
        RUVOV3_SMALL_STEP(5)
        RUVOV3_SMALL_STEP(6)
        RUVOV3_SMALL_STEP(7)
        RUVOV3_SMALL_STEP(8)
        RUVOV3_SMALL_STEP(9)
        RUVOV3_SMALL_STEP(10)
        RUVOV3_SMALL_STEP(11)
        RUVOV3_SMALL_STEP(12)
        RUVOV3_SMALL_STEP(13)
        RUVOV3_SMALL_STEP(14)
        RUVOV3_SMALL_STEP(15)
        RUVOV3_SMALL_STEP(16)
#undef RUVOV3_SMALL_STEP
        default:
            return nullptr;
    }
}

bool TakesSmallStep(const OSQPDenseLinsys* s) {
    return s->reduced && s->singleEntryRows && s->minvStride <= 16 && s->n >= 1;
}

// The step for the current factorisation; a rho update may switch between the KKT and the reduced form.
IterateFn SelectIterate(const OSQPDenseLinsys* s, bool keepSteps) {
    if (!TakesSmallStep(s)) return Iterate;
    return SelectSmallFixed(s->n, keepSteps);
}

struct Tolerances {
    c_float prim;
    c_float dual;
};

// Residuals and objective of the current iterate into info; returns the termination tolerances for the given
// tolerance factor. Fills Ax, Px and Aty.
Tolerances UpdateInfo(OSQPWorkspace* work, c_float factor) {
    OSQPDenseLinsys* s = work->linsys_solver;
    const OSQPScaling* sc = work->scaling;
    const c_int n = s->n;
    const c_int m = s->m;
    const bool unscale = work->settings->scaled_termination == 0;
    const c_float epsAbs = factor * work->settings->eps_abs;
    const c_float epsRel = factor * work->settings->eps_rel;
    MultiplyA(s, work->x, work->Ax);
    MultiplyP(s, work->x, work->Px);
    MultiplyAt(s, work->y, work->Aty);

    c_float quad = 0.0;
    c_float lin = 0.0;
    for (c_int j = 0; j < n; ++j) {
        quad += work->x[j] * work->Px[j];
        lin += work->data->q[j] * work->x[j];
    }
    work->info->obj_val = sc->cinv * (0.5 * quad + lin);

    Tolerances tol{};
    if (m == 0) {
        work->info->pri_res = 0.0;
        tol.prim = epsAbs;
    } else {
        c_float res = 0.0;
        for (c_int i = 0; i < m; ++i) {
            const c_float r = work->Ax[i] - work->z[i];
            res = Max(res, std::fabs(unscale ? sc->Einv[i] * r : r));
        }
        work->info->pri_res = res;
        const c_float ref = unscale ? Max(ScaledNormInf(sc->Einv, work->Ax, m), ScaledNormInf(sc->Einv, work->z, m))
                                    : Max(NormInf(work->Ax, m), NormInf(work->z, m));
        tol.prim = epsAbs + epsRel * ref;
    }
    c_float res = 0.0;
    for (c_int j = 0; j < n; ++j) {
        const c_float r = work->Px[j] + work->data->q[j] + work->Aty[j];
        res = Max(res, std::fabs(unscale ? sc->Dinv[j] * r : r));
    }
    c_float ref;
    if (unscale) {
        res *= sc->cinv;
        ref = sc->cinv * Max(Max(ScaledNormInf(sc->Dinv, work->Px, n), ScaledNormInf(sc->Dinv, work->Aty, n)),
                             ScaledNormInf(sc->Dinv, work->data->q, n));
    } else {
        ref = Max(Max(NormInf(work->Px, n), NormInf(work->Aty, n)), NormInf(work->data->q, n));
    }
    work->info->dua_res = res;
    tol.dual = epsAbs + epsRel * ref;
    return tol;
}

// Primal certificate from the last dual step: |A' dy| <= eps |dy| and u'max(dy,0) + l'min(dy,0) <= -eps |dy|.
bool IsPrimalInfeasible(OSQPWorkspace* work, c_float eps) {
    OSQPDenseLinsys* s = work->linsys_solver;
    const OSQPScaling* sc = work->scaling;
    const c_int n = s->n;
    const c_int m = s->m;
    const bool unscale = work->settings->scaled_termination == 0;
    const c_float* l = work->data->l;
    const c_float* u = work->data->u;
    c_float* dy = work->delta_y;
    // Project onto the polar of the recession cone of [l, u].
    for (c_int i = 0; i < m; ++i) {
        const bool lInf = l[i] < -OSQP_INFTY * kMinScaling;
        const bool uInf = u[i] > OSQP_INFTY * kMinScaling;
        if (lInf && uInf) {
            dy[i] = 0.0;
        } else if (uInf) {
            dy[i] = Min(dy[i], 0.0);
        } else if (lInf) {
            dy[i] = Max(dy[i], 0.0);
        }
    }
    const c_float norm = unscale ? ScaledNormInf(sc->E, dy, m) : NormInf(dy, m);
    if (norm <= kDivisionTol) return false;
    c_float support = 0.0;
    for (c_int i = 0; i < m; ++i) support += u[i] * Max(dy[i], 0.0) + l[i] * Min(dy[i], 0.0);
    if (!(support <= -eps * norm)) return false;
    MultiplyAt(s, dy, work->Atdelta_y);
    const c_float atNorm = unscale ? ScaledNormInf(sc->Dinv, work->Atdelta_y, n) : NormInf(work->Atdelta_y, n);
    return atNorm <= eps * norm;
}

// Dual certificate from the last primal step: P dx ~ 0, q'dx < 0 and A dx in the recession cone of [l, u].
bool IsDualInfeasible(OSQPWorkspace* work, c_float eps) {
    OSQPDenseLinsys* s = work->linsys_solver;
    const OSQPScaling* sc = work->scaling;
    const c_int n = s->n;
    const c_int m = s->m;
    const bool unscale = work->settings->scaled_termination == 0;
    const c_float* dx = work->delta_x;
    const c_float norm = unscale ? ScaledNormInf(sc->D, dx, n) : NormInf(dx, n);
    if (norm <= kDivisionTol) return false;
    const c_float t = eps * norm;
    const c_float cinv = unscale ? sc->cinv : 1.0;
    c_float qdx = 0.0;
    for (c_int j = 0; j < n; ++j) qdx += work->data->q[j] * dx[j];
    if (!(cinv * qdx <= -t)) return false;
    MultiplyP(s, dx, work->Pdelta_x);
    const c_float pNorm = unscale ? cinv * ScaledNormInf(sc->Dinv, work->Pdelta_x, n) : NormInf(work->Pdelta_x, n);
    if (!(pNorm <= t)) return false;
    MultiplyA(s, dx, work->Adelta_x);
    for (c_int i = 0; i < m; ++i) {
        const c_float a = unscale ? sc->Einv[i] * work->Adelta_x[i] : work->Adelta_x[i];
        const bool lInf = work->data->l[i] < -OSQP_INFTY * kMinScaling;
        const bool uInf = work->data->u[i] > OSQP_INFTY * kMinScaling;
        if (!lInf && !uInf) {
            if (!(std::fabs(a) <= t)) return false;
        } else if (uInf && !lInf) {
            if (!(a >= -t)) return false;
        } else if (lInf && !uInf) {
            if (!(a <= t)) return false;
        }
    }
    return true;
}

// Leaves the certificate in delta_y (primal) or delta_x (dual), unscaled and of unit norm.
void StoreCertificate(OSQPWorkspace* work, bool primal) {
    const OSQPScaling* sc = work->scaling;
    c_float* v = primal ? work->delta_y : work->delta_x;
    const c_float* w = primal ? sc->E : sc->D;
    const c_int len = primal ? work->data->m : work->data->n;
    for (c_int k = 0; k < len; ++k) v[k] *= w[k];
    const c_float norm = NormInf(v, len);
    if (norm > kDivisionTol) {
        for (c_int k = 0; k < len; ++k) v[k] /= norm;
    }
}

// Termination check with all tolerances times factor; true when a status was decided.
bool CheckTermination(OSQPWorkspace* work, bool approximate) {
    const c_float factor = approximate ? kInaccurateFactor : 1.0;
    const Tolerances tol = UpdateInfo(work, factor);
    OSQPInfo* info = work->info;
    // Residuals past OSQP_INFTY: the iterates diverge, as those of a non-convex program that setup accepted do.
    // This comes before every other test.
    if (info->pri_res > OSQP_INFTY || info->dua_res > OSQP_INFTY) {
        SetStatus(info, OSQP_NON_CVX);
        info->obj_val = std::numeric_limits<c_float>::quiet_NaN();
        return true;
    }
    const bool primOk = work->data->m == 0 || info->pri_res < tol.prim;
    const bool dualOk = info->dua_res < tol.dual;
    if (primOk && dualOk) {
        SetStatus(info, approximate ? OSQP_SOLVED_INACCURATE : OSQP_SOLVED);
        return true;
    }
    if (!primOk && IsPrimalInfeasible(work, factor * work->settings->eps_prim_inf)) {
        SetStatus(info, approximate ? OSQP_PRIMAL_INFEASIBLE_INACCURATE : OSQP_PRIMAL_INFEASIBLE);
        info->obj_val = OSQP_INFTY;
        StoreCertificate(work, true);
        return true;
    }
    if (!dualOk && IsDualInfeasible(work, factor * work->settings->eps_dual_inf)) {
        SetStatus(info, approximate ? OSQP_DUAL_INFEASIBLE_INACCURATE : OSQP_DUAL_INFEASIBLE);
        info->obj_val = -OSQP_INFTY;
        StoreCertificate(work, false);
        return true;
    }
    return false;
}

// Step-size estimate from the scaled, normalised residuals, clamped to [kRhoMin, kRhoMax]. fresh: Ax, Px and Aty
// already hold the products of the current x and y (formed by UpdateInfo since the last step).
c_float RhoEstimate(OSQPWorkspace* work, bool fresh) {
    OSQPDenseLinsys* s = work->linsys_solver;
    const c_int n = s->n;
    const c_int m = s->m;
    if (!fresh) {
        MultiplyA(s, work->x, work->Ax);
        MultiplyP(s, work->x, work->Px);
        MultiplyAt(s, work->y, work->Aty);
    }
    c_float pri = 0.0;
    for (c_int i = 0; i < m; ++i) pri = Max(pri, std::fabs(work->Ax[i] - work->z[i]));
    pri /= Max(NormInf(work->Ax, m), NormInf(work->z, m)) + kDivisionTol;
    c_float dua = 0.0;
    for (c_int j = 0; j < n; ++j) dua = Max(dua, std::fabs(work->Px[j] + work->data->q[j] + work->Aty[j]));
    dua /= Max(Max(NormInf(work->Px, n), NormInf(work->Aty, n)), NormInf(work->data->q, n)) + kDivisionTol;
    const c_float rho = work->settings->rho * std::sqrt(pri / (dua + kDivisionTol));
    return Min(Max(rho, kRhoMin), kRhoMax);
}

// Updates rho when the estimate is off by more than the tolerance; false when the refactorisation fails.
bool AdaptRho(OSQPWorkspace* work, bool fresh) {
    const c_float estimate = RhoEstimate(work, fresh);
    work->info->rho_estimate = estimate;
    const c_float rho = work->settings->rho;
    const c_float tol = work->settings->adaptive_rho_tolerance;
    if (!(estimate > rho * tol || estimate < rho / tol)) return true;
    work->settings->rho = estimate;
    SetRhoVector(work);
    work->info->rho_updates += 1;
    return FactorKkt(work->linsys_solver, work->rho_vec, work->rho_inv_vec);
}

void ZeroIterates(OSQPWorkspace* work) {
    std::memset(work->x, 0, sizeof(c_float) * static_cast<size_t>(work->data->n));
    std::memset(work->z, 0, sizeof(c_float) * static_cast<size_t>(work->data->m));
    std::memset(work->y, 0, sizeof(c_float) * static_cast<size_t>(work->data->m));
}

void StoreSolution(OSQPWorkspace* work) {
    const c_int n = work->data->n;
    const c_int m = work->data->m;
    const c_int st = work->info->status_val;
    const bool noSolution = st == OSQP_PRIMAL_INFEASIBLE || st == OSQP_PRIMAL_INFEASIBLE_INACCURATE ||
                            st == OSQP_DUAL_INFEASIBLE || st == OSQP_DUAL_INFEASIBLE_INACCURATE || st == OSQP_NON_CVX;
    if (noSolution) {
        for (c_int j = 0; j < n; ++j) work->solution->x[j] = OSQP_NAN;
        for (c_int i = 0; i < m; ++i) work->solution->y[i] = OSQP_NAN;
        // A certificate is no starting point for a later solve.
        ZeroIterates(work);
        return;
    }
    const OSQPScaling* sc = work->scaling;
    for (c_int j = 0; j < n; ++j) work->solution->x[j] = sc->D[j] * work->x[j];
    for (c_int i = 0; i < m; ++i) work->solution->y[i] = sc->cinv * sc->E[i] * work->y[i];
}

}  // namespace

namespace ruvov3solver {

bool StepSmall(OSQPWorkspace* work, bool keepSteps) {
    if (work == nullptr || !TakesSmallStep(work->linsys_solver)) return false;
    SelectSmallFixed(work->linsys_solver->n, keepSteps)(work);
    return true;
}

bool StepSmallPlain(OSQPWorkspace* work, bool keepSteps) {
    if (work == nullptr || !TakesSmallStep(work->linsys_solver)) return false;
    SelectSmallPlain(work->linsys_solver->minvStride, keepSteps)(work);
    return true;
}

}  // namespace ruvov3solver

extern "C" c_int osqp_solve(OSQPWorkspace* work) {
    if (work == nullptr) return OSQP_WORKSPACE_NOT_INIT_ERROR;
    OSQPSettings* settings = work->settings;
    OSQPInfo* info = work->info;
    // Lines are only formatted while the general debug switch is on.
    const bool printing = settings->verbose != 0 && g_switch[SWITCH_GENERAL] != 0;
    c_int exitflag = 0;
    if (printing) PrintSetupHeader(work);
    if (settings->warm_start == 0) ZeroIterates(work);
    SetStatus(info, OSQP_UNSOLVED);
    info->rho_updates = 0;
    work->summary_printed = 0;

    const c_int checkEvery = settings->check_termination;
    c_int rhoInterval = settings->adaptive_rho_interval;
    if (rhoInterval == 0) {
        rhoInterval = checkEvery > 0 ? kAdaptiveRhoMultipleTermination * checkEvery : kAdaptiveRhoFixed;
    }
    bool decided = false;
    c_int iter = 0;
    c_int lastPrinted = 0;
    IterateFn step = SelectIterate(work->linsys_solver, false);
    IterateFn stepKeep = SelectIterate(work->linsys_solver, true);
    // Whether Ax, Px and Aty hold the products of the current iterate: every UpdateInfo forms them, and neither the
    // infeasibility tests nor the termination's bookkeeping change x or y.
    bool productsFresh = false;
    for (iter = 1; iter <= settings->max_iter; ++iter) {
        const bool canCheck = checkEvery > 0 && iter % checkEvery == 0;
        // The steps dx, dy feed only the infeasibility tests of a check (periodic, or after the last iteration).
        (canCheck || iter == settings->max_iter ? stepKeep : step)(work);
        productsFresh = false;
        if (printing && (iter == 1 || iter % kPrintInterval == 0)) {
            UpdateInfo(work, 1.0);
            productsFresh = true;
            info->iter = iter;
            PrintIterationRow(work);
            lastPrinted = iter;
        }
        if (canCheck) {
            productsFresh = true;
            if (CheckTermination(work, false)) {
                decided = true;
                break;
            }
        }
        if (settings->adaptive_rho != 0 && iter % rhoInterval == 0 && !AdaptRho(work, productsFresh)) {
            EIS_LOGD(SWITCH_GENERAL, "ERROR in osqp_solve: Failed rho update");
            SetStatus(info, OSQP_NON_CVX);
            info->obj_val = OSQP_NAN;
            decided = true;
            exitflag = 1;
            break;
        }
        if (settings->adaptive_rho != 0 && iter % rhoInterval == 0) {
            step = SelectIterate(work->linsys_solver, false);
            stepKeep = SelectIterate(work->linsys_solver, true);
        }
    }
    if (!decided) {
        iter = settings->max_iter;
        // The last iterate gets the plain check unless it just had it, then the tenfold one.
        const bool checkedLast = checkEvery > 0 && iter % checkEvery == 0;
        bool done = !checkedLast && CheckTermination(work, false);
        if (!done) done = CheckTermination(work, true);
        if (!done) SetStatus(info, OSQP_MAX_ITER_REACHED);
        productsFresh = true;
    }
    info->iter = iter;
    if (exitflag == 0) info->rho_estimate = RhoEstimate(work, productsFresh);
    if (printing && lastPrinted != iter) PrintIterationRow(work);
    StoreSolution(work);
    if (printing) PrintFooter(work);
    work->first_run = 0;
    work->summary_printed = printing ? 1 : 0;
    return exitflag;
}
