// Bounded translation program: penalty matrices, compressed-column conversion and the bounded OSQP solve.
#include "core/eis/camera_path/source/qpt.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/eis/camera_path/numerical/append.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"
#include "solver/osqp.h"

namespace qpt {

namespace {

// Writes the non-zero entries of D_k' D_k for n samples; coeffs holds the k + 1 entries of one row of D_k.
void SetDifferencePenalty(zuvi::NdimArray<double>& m, int n, const int* coeffs, int k) {
    if (n < 1) {
        return;
    }
    // D_k has n - k rows; row r holds coeffs[j] at column r + j.
    int diffRows = n - k;
    for (int a = 0; a < n; ++a) {
        for (int b = a - k; b <= a + k; ++b) {
            if (b < 0 || b >= n) {
                continue;
            }
            long long sum = 0;
            for (int r = 0; r < diffRows; ++r) {
                int ja = a - r;
                int jb = b - r;
                if (ja >= 0 && ja <= k && jb >= 0 && jb <= k) {
                    sum += static_cast<long long>(coeffs[ja]) * coeffs[jb];
                }
            }
            if (sum != 0) {
                m.call(a, b) = static_cast<double>(sum);
            }
        }
    }
}

// Non-zero count of the dense rows x cols array, all entries or only those with row <= column.
long long CountNonZeros(const double* dense, long long rows, long long cols, bool upperOnly) {
    long long count = 0;
    for (long long r = 0; r < rows; ++r) {
        for (long long c = upperOnly ? r : 0; c < cols; ++c) {
            if (dense[r * cols + c] != 0.0) {
                ++count;
            }
        }
    }
    return count;
}

long long Convert(long long rows, long long cols, const double* dense, double* values, long long* rowIndex,
                  long long* colStart, bool upperOnly) {
    if (colStart == nullptr) {
        return 0;
    }
    colStart[0] = 0;
    if (cols <= 0) {
        return 0;
    }
    long long count = 0;
    for (long long c = 0; c < cols; ++c) {
        if (rows > 0 && dense != nullptr && values != nullptr && rowIndex != nullptr) {
            long long lastRow = upperOnly && c < rows - 1 ? c : rows - 1;
            for (long long r = 0; r <= lastRow; ++r) {
                double v = dense[r * cols + c];
                if (v != 0.0) {
                    values[count] = v;
                    rowIndex[count] = r;
                    ++count;
                }
            }
        }
        colStart[c + 1] = count;
    }
    return count;
}

// The six work buffers of one solve, carved from one block of 481,616 bytes: as six blocks the two largest
// (160,000 bytes) stay above glibc's adaptive trim threshold, so every solve would shrink and regrow the heap.
struct WorkBuffers {
    static constexpr size_t kBytes = sizeof(double) * kQptMaxNnzP + sizeof(c_int) * kQptMaxNnzP +
                                     sizeof(c_int) * (kQptMaxVariables + 1) + sizeof(double) * kQptMaxNnzA +
                                     sizeof(c_int) * kQptMaxNnzA + sizeof(c_int) * (kQptMaxVariables + 1);
    void* block = nullptr;
    double* pValues = nullptr;
    c_int* pRows = nullptr;
    c_int* pCols = nullptr;
    double* aValues = nullptr;
    c_int* aRows = nullptr;
    c_int* aCols = nullptr;

    bool Allocate() {
        block = std::malloc(kBytes);
        if (block == nullptr) {
            return false;
        }
        // Every part holds 8-byte elements, so each starts aligned.
        pValues = static_cast<double*>(block);
        pRows = reinterpret_cast<c_int*>(pValues + kQptMaxNnzP);
        pCols = pRows + kQptMaxNnzP;
        aValues = reinterpret_cast<double*>(pCols + kQptMaxVariables + 1);
        aRows = reinterpret_cast<c_int*>(aValues + kQptMaxNnzA);
        aCols = aRows + kQptMaxNnzA;
        return true;
    }
    ~WorkBuffers() { std::free(block); }
};

static_assert(WorkBuffers::kBytes == 481616, "work buffers of one solve");
static_assert(sizeof(c_int) == sizeof(double), "the work buffers' parts are laid out in 8-byte elements");

// What a program's shapes and sizes allow, found before anything is allocated.
enum class ProgramFit { kFits, kInputShapes, kEqualityShapes, kTooLarge };

struct ProgramSize {
    long long n = 0;
    long long m = 0;
    long long nnzP = 0;
    long long nnzA = 0;
};

ProgramFit CheckProgram(const zuvi::NdimArray<double>& P, const zuvi::NdimArray<double>& q,
                        const zuvi::NdimArray<double>& A, const zuvi::NdimArray<double>& u,
                        const zuvi::NdimArray<double>* Aeq, const zuvi::NdimArray<double>* beq, bool withEquality,
                        ProgramSize& size) {
    const long long n = A.mShape.cols;
    const long long m = A.mShape.rows;
    size.n = n;
    size.m = m;
    if (n < 1 || m < 1 || A.mData == nullptr || P.mShape.rows != n || P.mShape.cols != n || P.mData == nullptr ||
        q.mSize != n || q.mData == nullptr || u.mSize != m || u.mData == nullptr) {
        return ProgramFit::kInputShapes;
    }
    size.nnzA = CountNonZeros(A.mData, m, n, false);
    if (withEquality) {
        if (Aeq == nullptr || beq == nullptr || Aeq->mData == nullptr || beq->mData == nullptr ||
            Aeq->mShape.cols != n || beq->mSize != Aeq->mShape.rows) {
            return ProgramFit::kEqualityShapes;
        }
        size.nnzA += CountNonZeros(Aeq->mData, Aeq->mShape.rows, n, false);
    }
    size.nnzP = CountNonZeros(P.mData, n, n, true);
    if (n > kQptMaxVariables || m > kQptMaxInequalityRows || size.nnzP > kQptMaxNnzP || size.nnzA > kQptMaxNnzA) {
        return ProgramFit::kTooLarge;
    }
    return ProgramFit::kFits;
}

// Solved, solved inaccurate and the iteration limit carry a usable iterate; every other status (among them
// the infeasible ones, whose x is a finite sentinel) does not.
bool IsUsableStatus(c_int status) {
    return status == OSQP_SOLVED || status == OSQP_SOLVED_INACCURATE || status == OSQP_MAX_ITER_REACHED;
}

// The two compressed-matrix headers and the workspace of one solve, released together on every path.
struct SolverHandles {
    csc* p = nullptr;
    csc* a = nullptr;
    OSQPWorkspace* work = nullptr;
    ~SolverHandles() {
        osqp_cleanup(work);
        std::free(p);
        std::free(a);
    }
};

}  // namespace

void SetQ1Lub(zuvi::NdimArray<double>& m, int n) {
    static const int kD1[] = {-1, 1};
    SetDifferencePenalty(m, n, kD1, 1);
}

void SetQ2Lub(zuvi::NdimArray<double>& m, int n) {
    static const int kD2[] = {1, -2, 1};
    SetDifferencePenalty(m, n, kD2, 2);
}

void SetQ3Lub(zuvi::NdimArray<double>& m, int n) {
    static const int kD3[] = {-1, 3, -3, 1};
    SetDifferencePenalty(m, n, kD3, 3);
}

zuvi::NdimArray<double> BuildDisrectizedMatrixLub(int n, float w0, float w1, float w2, float w3) {
    unsigned size = n < 0 ? 0u : static_cast<unsigned>(n);
    zuvi::NdimArray<double> q1 = zuvi::zeros(size, size);
    zuvi::NdimArray<double> q2 = zuvi::zeros(size, size);
    zuvi::NdimArray<double> q3 = zuvi::zeros(size, size);
    SetQ1Lub(q1, n);
    SetQ2Lub(q2, n);
    SetQ3Lub(q3, n);
    zuvi::NdimArray<double> eye = zuvi::identity(size);
    zuvi::NdimArray<double> sum = eye.multi(static_cast<double>(w0)).add(q1.multi(static_cast<double>(w1)));
    sum = sum.add(q2.multi(static_cast<double>(w2)));
    return sum.add(q3.multi(static_cast<double>(w3)));
}

long long matrix2cscLub(long long rows, long long cols, double* dense, double* values, long long* rowIndex,
                        long long* colStart) {
    return Convert(rows, cols, dense, values, rowIndex, colStart, false);
}

long long matrix2cscUppertrLub(long long rows, long long cols, double* dense, double* values, long long* rowIndex,
                               long long* colStart) {
    return Convert(rows, cols, dense, values, rowIndex, colStart, true);
}

// Every line of the bounded solve is written here, under its own name.
zuvi::NdimArray<double> OsqpRunLub(zuvi::NdimArray<double>& P, zuvi::NdimArray<double>& q, zuvi::NdimArray<double>& A,
                                   zuvi::NdimArray<double>& u, zuvi::NdimArray<double>* Aeq,
                                   zuvi::NdimArray<double>* beq, int withEquality) {
    ProgramSize size;
    switch (CheckProgram(P, q, A, u, Aeq, beq, withEquality != 0, size)) {
        case ProgramFit::kFits:
            break;
        case ProgramFit::kInputShapes:
            EIS_LOGE("osqp run lub input shapes do not fit: P(%u,%u) q(%u,%u) A(%u,%u) u(%u,%u)", P.mShape.rows,
                     P.mShape.cols, q.mShape.rows, q.mShape.cols, A.mShape.rows, A.mShape.cols, u.mShape.rows,
                     u.mShape.cols);
            return zuvi::NdimArray<double>(0u);
        case ProgramFit::kEqualityShapes:
            EIS_LOGE("osqp run lub equality shapes do not fit: Aeq(%u,%u) beq(%u,%u), %lld variables",
                     Aeq != nullptr ? Aeq->mShape.rows : 0u, Aeq != nullptr ? Aeq->mShape.cols : 0u,
                     beq != nullptr ? beq->mShape.rows : 0u, beq != nullptr ? beq->mShape.cols : 0u, size.n);
            return zuvi::NdimArray<double>(0u);
        case ProgramFit::kTooLarge:
            EIS_LOGE(
                "osqp run lub program exceeds the work buffers: n=%lld/%lld, rows=%lld/%lld, nnzP=%lld/%lld, "
                "nnzA=%lld/%lld",
                size.n, kQptMaxVariables, size.m, kQptMaxInequalityRows, size.nnzP, kQptMaxNnzP, size.nnzA,
                kQptMaxNnzA);
            return zuvi::NdimArray<double>(0u);
    }
    WorkBuffers buffers;
    if (!buffers.Allocate()) {
        EIS_LOGE("malloc failed");
        return zuvi::NdimArray<double>(0u);
    }
    // Rows a with limits lower and upper: A alone below -1e15, or with the equality rows below it at l = u = beq.
    double lowerStore[kQptMaxInequalityRows];
    // Made only with equality rows: an empty array would report itself.
    std::optional<zuvi::NdimArray<double>> aAll;
    std::optional<zuvi::NdimArray<double>> uAll;
    std::optional<zuvi::NdimArray<double>> lAll;
    const zuvi::NdimArray<double>* rowsOf = &A;
    double* lower = lowerStore;
    double* upper = u.mData;
    if (withEquality == 0) {
        for (long long i = 0; i < kQptMaxInequalityRows; ++i) {
            lowerStore[i] = kQptLowerBound;
        }
    } else {
        aAll.emplace(zuvi::append(A, *Aeq, zuvi::AXIS_ROW));
        uAll.emplace(zuvi::append(u, *beq, zuvi::AXIS_COL));
        lAll.emplace(zuvi::append(u, *beq, zuvi::AXIS_COL));
        if (aAll->mData == nullptr || uAll->mData == nullptr || lAll->mData == nullptr) {
            EIS_LOGE("malloc failed");
            return zuvi::NdimArray<double>(0u);
        }
        for (uint32_t i = 0; i < A.mShape.rows; ++i) {
            lAll->mData[i] = kQptLowerBound;
        }
        rowsOf = &*aAll;
        lower = lAll->mData;
        upper = uAll->mData;
    }
    const zuvi::NdimArray<double>& a = *rowsOf;

    c_int n = a.mShape.cols;
    c_int rows = a.mShape.rows;
    c_int nnzP = Convert(n, n, P.mData, buffers.pValues, buffers.pRows, buffers.pCols, true);
    c_int nnzA = Convert(rows, n, a.mData, buffers.aValues, buffers.aRows, buffers.aCols, false);
    SolverHandles h;
    h.p = csc_matrix(n, n, nnzP, buffers.pValues, buffers.pRows, buffers.pCols);
    h.a = csc_matrix(rows, n, nnzA, buffers.aValues, buffers.aRows, buffers.aCols);
    if (h.p == nullptr || h.a == nullptr) {
        EIS_LOGE("malloc failed");
        return zuvi::NdimArray<double>(0u);
    }

    OSQPData data;
    data.n = n;
    data.m = rows;
    data.P = h.p;
    data.A = h.a;
    data.q = q.mData;
    data.l = lower;
    data.u = upper;

    OSQPSettings settings;
    osqp_set_default_settings(&settings);
    settings.max_iter = 5000;
    // Single-precision constants, widened.
    settings.eps_abs = static_cast<double>(0.001f);
    settings.eps_rel = static_cast<double>(0.001f);
    settings.eps_prim_inf = static_cast<double>(0.0001f);
    settings.verbose = 1;

    c_int exitFlag = osqp_setup(&h.work, &data, &settings);
    if (exitFlag != 0) {
        EIS_LOGW("osqp_E osqp_setup fail %llu %p\n", static_cast<unsigned long long>(exitFlag),
                 static_cast<void*>(h.work));
        return zuvi::NdimArray<double>(0u);
    }
    OSQPWorkspace* work = h.work;

    c_int solveRet = osqp_solve(work);
    c_int status = work->info->status_val;
    EIS_LOGD(SWITCH_GENERAL, "____osqpt_solve___ number of iterations taken: %llu\n",
             static_cast<unsigned long long>(work->info->iter));
    if (solveRet != 0) {
        EIS_LOGD(SWITCH_GENERAL, "osqpt_E solve %llu\n", static_cast<unsigned long long>(solveRet));
    }
    if (status != OSQP_SOLVED) {
        EIS_LOGD(SWITCH_GENERAL, "osqpt_E solve pok status:%lld\n", static_cast<long long>(status));
    }
    bool usable = IsUsableStatus(status);
    for (c_int i = 0; usable && i < n; ++i) {
        usable = std::isfinite(work->solution->x[i]);
    }
    if (!usable) {
        EIS_LOGW("osqp_E osqp_solve fail status:%lld\n", static_cast<long long>(status));
        return zuvi::NdimArray<double>(0u);
    }

    zuvi::NdimArray<double> result(1u, static_cast<unsigned>(n));
    size_t dstSize = sizeof(double) * result.mSize;
    size_t srcSize = sizeof(double) * static_cast<size_t>(n);
    errno_t ret = memcpy_s(result.data(), dstSize, work->solution->x, srcSize);
    if (ret != EOK) {
        EIS_LOGW("%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__, ret,
                 static_cast<unsigned long>(dstSize), static_cast<unsigned long>(srcSize));
        return zuvi::NdimArray<double>(0u);
    }
    return result;
}

// The translation path keeps its work buffers and workspace between solves.
namespace {

constexpr size_t kWorkBufferBytes = WorkBuffers::kBytes;

OSQPSettings TranslationSettings() {
    OSQPSettings settings;
    osqp_set_default_settings(&settings);
    settings.max_iter = 5000;
    // Single-precision constants, widened.
    settings.eps_abs = static_cast<double>(0.001f);
    settings.eps_rel = static_cast<double>(0.001f);
    settings.eps_prim_inf = static_cast<double>(0.0001f);
    settings.verbose = 1;
    return settings;
}

}  // namespace

QptSolveBuffers::~QptSolveBuffers() {
    osqp_cleanup(work_);
    std::free(block_);
}

bool QptSolveBuffers::Allocate() {
    if (block_ != nullptr) {
        return true;
    }
    block_ = std::malloc(kWorkBufferBytes);
    if (block_ == nullptr) {
        return false;
    }
    // Every part holds 8-byte elements, so each starts aligned.
    pValues_ = static_cast<double*>(block_);
    pRows_ = reinterpret_cast<c_int*>(pValues_ + kQptMaxNnzP);
    pCols_ = pRows_ + kQptMaxNnzP;
    aValues_ = reinterpret_cast<double*>(pCols_ + kQptMaxVariables + 1);
    aRows_ = reinterpret_cast<c_int*>(aValues_ + kQptMaxNnzA);
    aCols_ = aRows_ + kQptMaxNnzA;
    return true;
}

bool QptSolveBuffers::ReserveWorkspace(long long n, long long rows) {
#ifdef RUVOV3_SYSTEM_OSQP
    (void)n;
    (void)rows;
    return false;
#else
    if (work_ != nullptr) {
        return true;
    }
    if (n < 1 || rows < 1 || n > kQptMaxVariables || rows > kQptMaxInequalityRows + kQptMaxVariables) {
        return false;
    }
    // Any valid program of that size gives the workspace its storage: P = I, row r bounds variable r mod n.
    std::vector<double> pValues(static_cast<size_t>(n), 1.0);
    std::vector<c_int> pRows(static_cast<size_t>(n));
    std::vector<c_int> pCols(static_cast<size_t>(n + 1));
    std::vector<double> aValues(static_cast<size_t>(rows), 1.0);
    std::vector<c_int> aRows(static_cast<size_t>(rows));
    std::vector<c_int> aCols(static_cast<size_t>(n + 1), 0);
    for (c_int j = 0; j < n; ++j) {
        pRows[static_cast<size_t>(j)] = j;
        pCols[static_cast<size_t>(j)] = j;
    }
    pCols[static_cast<size_t>(n)] = n;
    c_int count = 0;
    for (c_int j = 0; j < n; ++j) {
        aCols[static_cast<size_t>(j)] = count;
        for (c_int r = j; r < rows; r += n) aRows[static_cast<size_t>(count++)] = r;
    }
    aCols[static_cast<size_t>(n)] = count;
    std::vector<double> q(static_cast<size_t>(n), 0.0);
    std::vector<double> l(static_cast<size_t>(rows), -1.0);
    std::vector<double> u(static_cast<size_t>(rows), 1.0);
    csc p{n, n, n, pCols.data(), pRows.data(), pValues.data(), -1};
    csc a{rows, rows, n, aCols.data(), aRows.data(), aValues.data(), -1};
    OSQPData data{n, rows, &p, &a, q.data(), l.data(), u.data()};
    OSQPSettings settings = TranslationSettings();
    if (osqp_setup(&work_, &data, &settings) != 0) {
        osqp_cleanup(work_);
        work_ = nullptr;
        return false;
    }
    return true;
#endif
}

bool SolveDenseProgram(const double* P, const double* q, const double* a, long long rows, long long n,
                       const double* lower, const double* upper, QptSolveBuffers& buffers, double* x) {
    if (buffers.block_ == nullptr) {
        EIS_LOGE("malloc failed");
        return false;
    }
    c_int nnzP = Convert(n, n, P, buffers.pValues_, buffers.pRows_, buffers.pCols_, true);
    c_int nnzA = Convert(rows, n, a, buffers.aValues_, buffers.aRows_, buffers.aCols_, false);
    // The headers csc_matrix would allocate are filled in place: they only point at the buffers.
    csc pMatrix{nnzP, n, n, buffers.pCols_, buffers.pRows_, buffers.pValues_, -1};
    csc aMatrix{nnzA, rows, n, buffers.aCols_, buffers.aRows_, buffers.aValues_, -1};

    OSQPData data;
    data.n = n;
    data.m = rows;
    data.P = &pMatrix;
    data.A = &aMatrix;
    data.q = const_cast<double*>(q);
    data.l = const_cast<double*>(lower);
    data.u = const_cast<double*>(upper);
    OSQPSettings settings = TranslationSettings();

    OSQPWorkspace* ownWork = nullptr;
    OSQPWorkspace* work = nullptr;
    c_int exitFlag = 1;
#ifndef RUVOV3_SYSTEM_OSQP
    if (buffers.work_ != nullptr) {
        exitFlag = osqp_setup_reuse(buffers.work_, &data, &settings);
        if (exitFlag == 0) {
            work = buffers.work_;
        }
    }
#endif
    if (work == nullptr) {
        exitFlag = osqp_setup(&ownWork, &data, &settings);
        if (exitFlag != 0) {
            EIS_LOGW("osqp_E osqp_setup fail %llu %p\n", static_cast<unsigned long long>(exitFlag),
                     static_cast<void*>(ownWork));
            osqp_cleanup(ownWork);
            return false;
        }
        work = ownWork;
    }

    c_int solveRet = osqp_solve(work);
    c_int status = work->info->status_val;
    EIS_LOGD(SWITCH_GENERAL, "____osqpt_solve___ number of iterations taken: %llu\n",
             static_cast<unsigned long long>(work->info->iter));
    if (solveRet != 0) {
        EIS_LOGD(SWITCH_GENERAL, "osqpt_E solve %llu\n", static_cast<unsigned long long>(solveRet));
    }
    if (status != OSQP_SOLVED) {
        EIS_LOGD(SWITCH_GENERAL, "osqpt_E solve pok status:%lld\n", static_cast<long long>(status));
    }
    bool usable = IsUsableStatus(status);
    for (c_int i = 0; usable && i < n; ++i) {
        usable = std::isfinite(work->solution->x[i]);
    }
    if (!usable) {
        EIS_LOGW("osqp_E osqp_solve fail status:%lld\n", static_cast<long long>(status));
    } else {
        size_t bytes = sizeof(double) * static_cast<size_t>(n);
        errno_t ret = memcpy_s(x, bytes, work->solution->x, bytes);
        if (ret != EOK) {
            EIS_LOGW("%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__, ret,
                     static_cast<unsigned long>(bytes), static_cast<unsigned long>(bytes));
            usable = false;
        }
    }
    osqp_cleanup(ownWork);
    return usable;
}

}  // namespace qpt
