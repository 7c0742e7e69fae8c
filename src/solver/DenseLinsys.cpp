// Dense LDL' of the quasi-definite KKT matrix in natural order without pivoting, and the dense products.
#include <cstring>

#include "solver/OsqpInternal.h"

namespace ruvov3solver {
namespace {

// In-place LDL' of the dim x dim lower triangle of a (row-major). The first npos pivots must be positive and the
// rest negative; anything else (zero, NaN, wrong sign) means the matrix is not quasi-definite.
bool FactorInPlace(c_float* a, c_float* dinv, c_float* w, c_int dim, c_int npos) {
    for (c_int j = 0; j < dim; ++j) {
        c_float* rowJ = a + j * dim;
        c_float dj = rowJ[j];
        for (c_int k = 0; k < j; ++k) {
            w[k] = rowJ[k] / dinv[k];  // L_jk * d_k
            dj -= rowJ[k] * w[k];
        }
        bool signOk = j < npos ? dj > 0.0 : dj < 0.0;
        if (!signOk) return false;
        dinv[j] = 1.0 / dj;
        for (c_int i = j + 1; i < dim; ++i) {
            c_float* rowI = a + i * dim;
            c_float v = rowI[j];
            for (c_int k = 0; k < j; ++k) v -= rowI[k] * w[k];
            rowI[j] = v * dinv[j];
        }
    }
    return true;
}

// Solves L D L' v = b in place; L row-major in L, its transpose row-major in Lt.
void SolveInPlace(const OSQPDenseLinsys* s, c_float* b) {
    const c_int dim = s->dim;
    for (c_int k = 0; k < dim; ++k) {
        const c_float bk = b[k];
        const c_float* col = s->Lt + k * dim;
        for (c_int i = k + 1; i < dim; ++i) b[i] -= col[i] * bk;
    }
    for (c_int k = 0; k < dim; ++k) b[k] *= s->Dinv[k];
    for (c_int k = dim - 1; k > 0; --k) {
        const c_float bk = b[k];
        const c_float* row = s->L + k * dim;
        for (c_int i = 0; i < k; ++i) b[i] -= row[i] * bk;
    }
}

void StoreTranspose(OSQPDenseLinsys* s) {
    const c_int dim = s->dim;
    for (c_int i = 0; i < dim; ++i) {
        for (c_int j = 0; j < i; ++j) s->Lt[j * dim + i] = s->L[i * dim + j];
    }
}

}  // namespace

bool FactorKkt(OSQPDenseLinsys* s, const c_float* rho_vec, const c_float* rho_inv_vec) {
    const c_int n = s->n;
    const c_int m = s->m;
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
            std::memcpy(row, s->A + r * n, sizeof(c_float) * static_cast<size_t>(n));
            row[n + r] = -rho_inv_vec[r];
        }
        if (!FactorInPlace(K, s->Dinv, s->rhs, dim, n)) return false;
    } else {
        // P + sigma I must be positive definite on its own, as in the KKT form.
        if (!FactorInPlace(K, s->Dinv, s->rhs, n, n)) return false;
        for (c_int i = 0; i < n; ++i) {
            for (c_int j = 0; j <= i; ++j) K[i * dim + j] = s->P[i * n + j];
            K[i * dim + i] += s->sigma;
        }
        for (c_int r = 0; r < m; ++r) {
            const c_float* a = s->A + r * n;
            for (c_int i = 0; i < n; ++i) {
                const c_float ri = rho_vec[r] * a[i];
                if (ri == 0.0) continue;
                c_float* row = K + i * dim;
                for (c_int j = 0; j <= i; ++j) row[j] += ri * a[j];
            }
        }
        if (!FactorInPlace(K, s->Dinv, s->rhs, n, n)) return false;
    }
    StoreTranspose(s);
    return true;
}

void SolveKkt(OSQPDenseLinsys* s, c_float* xz, const c_float* z_prev, const c_float* y, const c_float* rho_vec,
              const c_float* rho_inv_vec) {
    const c_int n = s->n;
    const c_int m = s->m;
    if (!s->reduced) {
        SolveInPlace(s, xz);
        for (c_int i = 0; i < m; ++i) xz[n + i] = z_prev[i] + rho_inv_vec[i] * (xz[n + i] - y[i]);
        return;
    }
    // xz holds [sigma x_prev - q; z_prev - y / rho]: the reduced right side is its top plus A' rho (bottom).
    c_float* w = s->rhs;
    std::memcpy(w, xz, sizeof(c_float) * static_cast<size_t>(n));
    for (c_int r = 0; r < m; ++r) {
        const c_float t = rho_vec[r] * xz[n + r];
        if (t == 0.0) continue;
        const c_float* a = s->A + r * n;
        for (c_int j = 0; j < n; ++j) w[j] += t * a[j];
    }
    SolveInPlace(s, w);
    std::memcpy(xz, w, sizeof(c_float) * static_cast<size_t>(n));
    MultiplyA(s, xz, xz + n);
}

void MultiplyP(const OSQPDenseLinsys* s, const c_float* x, c_float* out) {
    const c_int n = s->n;
    for (c_int i = 0; i < n; ++i) {
        const c_float* row = s->P + i * n;
        c_float v = 0.0;
        for (c_int j = 0; j < n; ++j) v += row[j] * x[j];
        out[i] = v;
    }
}

void MultiplyA(const OSQPDenseLinsys* s, const c_float* x, c_float* out) {
    const c_int n = s->n;
    for (c_int r = 0; r < s->m; ++r) {
        const c_float* row = s->A + r * n;
        c_float v = 0.0;
        for (c_int j = 0; j < n; ++j) v += row[j] * x[j];
        out[r] = v;
    }
}

void MultiplyAt(const OSQPDenseLinsys* s, const c_float* y, c_float* out) {
    const c_int n = s->n;
    for (c_int j = 0; j < n; ++j) out[j] = 0.0;
    for (c_int r = 0; r < s->m; ++r) {
        const c_float t = y[r];
        if (t == 0.0) continue;
        const c_float* row = s->A + r * n;
        for (c_int j = 0; j < n; ++j) out[j] += t * row[j];
    }
}

}  // namespace ruvov3solver
