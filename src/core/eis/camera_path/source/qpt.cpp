// Bounded translation program: penalty matrices, compressed-column conversion and the bounded OSQP solve.
#include "core/eis/camera_path/source/qpt.h"

#include <cmath>
#include <cstdlib>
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
    // With no samples there is nothing to write, which also covers the negative n that
    // BuildDisrectizedMatrixLub turns into an empty matrix.
    if (n < 1) {
        return;
    }
    // D_k has n - k rows; row r holds coeffs[j] at column r + j.
    int diffRows = n - k;
    // When n <= k, diffRows is zero or negative, every sum stays 0 and the matrix is left
    // untouched.
    for (int a = 0; a < n; ++a) {
        // Samples more than k apart share no row of D_k, so only a band of k entries on each side
        // of the diagonal can be non-zero.
        for (int b = a - k; b <= a + k; ++b) {
            if (b < 0 || b >= n) {
                continue;
            }
            long long sum = 0;
            // For coeffs {-1, 1} and n = 3, sample 0 is only in row 0, sample 1 is in rows 0 and
            // 1, and sample 2 is only in row 1. The diagonal is therefore 1, 2, 1, with -1 beside
            // it.
            for (int r = 0; r < diffRows; ++r) {
                int ja = a - r;
                int jb = b - r;
                if (ja >= 0 && ja <= k && jb >= 0 && jb <= k) {
                    sum += static_cast<long long>(coeffs[ja]) * coeffs[jb];
                }
            }
            // Zero sums are skipped rather than stored, so m must arrive zeroed, as
            // BuildDisrectizedMatrixLub passes it.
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
        // With upperOnly the scan starts on the diagonal. The test against 0.0 is the same one
        // Convert uses, so this count equals the number of entries Convert keeps.
        for (long long c = upperOnly ? r : 0; c < cols; ++c) {
            if (dense[r * cols + c] != 0.0) {
                ++count;
            }
        }
    }
    return count;
}

// capacity: the entries values and rowIndex hold; when every visited entry fits (the dense size), each entry is
// written at the next free place and kept by advancing past it (no branch on the pattern), else only the kept ones
// are written.
long long Convert(long long rows, long long cols, const double* dense, double* values, long long* rowIndex,
                  long long* colStart, bool upperOnly, long long capacity = 0) {
    if (colStart == nullptr) {
        return 0;
    }
    // Column c occupies places colStart[c] up to but not including colStart[c + 1]. The upper
    // triangle of {4, 1; 1, 2} becomes values 4, 1, 2 with rows 0, 0, 1 and starts 0, 1, 3.
    colStart[0] = 0;
    if (cols <= 0) {
        return 0;
    }
    // Dividing avoids overflow in rows * cols: capacity 10 with 3 columns gives 3, so up to 3 rows
    // take the branch-free loop. The default capacity of 0 always selects the other loop.
    const bool room = rows > 0 && rows <= capacity / cols;
    long long count = 0;
    for (long long c = 0; c < cols; ++c) {
        // If an input or output array is null, no entry is written but every column start is still
        // set, which describes an all-zero matrix.
        if (rows > 0 && dense != nullptr && values != nullptr && rowIndex != nullptr) {
            // The last row is the smaller of c and rows - 1. With 3 rows, column 1 stops at row 1
            // and column 4 at row 2.
            long long lastRow = upperOnly && c < rows - 1 ? c : rows - 1;
            if (room) {
                for (long long r = 0; r <= lastRow; ++r) {
                    const double v = dense[r * cols + c];
                    // A zero is written too, but count does not advance, so the next entry
                    // overwrites it. Places after the returned count may hold leftovers and must
                    // not be read.
                    values[count] = v;
                    rowIndex[count] = r;
                    count += v != 0.0 ? 1 : 0;
                }
            } else {
                // Nothing here compares count with capacity, so the caller must have sized both
                // arrays for every kept entry.
                for (long long r = 0; r <= lastRow; ++r) {
                    double v = dense[r * cols + c];
                    if (v != 0.0) {
                        values[count] = v;
                        rowIndex[count] = r;
                        ++count;
                    }
                }
            }
        }
        colStart[c + 1] = count;
    }
    return count;
}

// The six work buffers of one solve, carved from one block of 481,616 bytes: as six blocks the two largest
// (160,000 bytes) stay above glibc's adaptive trim threshold, so every solve would shrink and regrow the heap.
constexpr size_t kWorkBufferBytes = sizeof(double) * kQptMaxNnzP + sizeof(c_int) * kQptMaxNnzP +
                                    sizeof(c_int) * (kQptMaxVariables + 1) + sizeof(double) * kQptMaxNnzA +
                                    sizeof(c_int) * kQptMaxNnzA + sizeof(c_int) * (kQptMaxVariables + 1);

// Changing one of the size limits changes the sum and stops the build here until the byte count is
// updated as well.
static_assert(kWorkBufferBytes == 481616, "work buffers of one solve");
static_assert(sizeof(c_int) == sizeof(double), "the work buffers' parts are laid out in 8-byte elements");

// Checks shapes and capacities before anything is allocated; logs the reason of a refusal.
// Its lines are written under the caller's name.
bool FitsWorkBuffers(const char* caller, const zuvi::NdimArray<double>& P, const zuvi::NdimArray<double>& q,
                     const zuvi::NdimArray<double>& A, const zuvi::NdimArray<double>& u,
                     const zuvi::NdimArray<double>* Aeq, const zuvi::NdimArray<double>* beq, bool withEquality) {
    long long n = A.mShape.cols;
    long long m = A.mShape.rows;
    // The columns of A set the number of variables, and P, q and u are measured against A. The
    // null checks come first because the counting below reads the data directly.
    if (n < 1 || m < 1 || A.mData == nullptr || P.mShape.rows != n || P.mShape.cols != n || P.mData == nullptr ||
        q.mSize != n || q.mData == nullptr || u.mSize != m || u.mData == nullptr) {
        EIS_LOGE_IN(caller, "osqp run lub input shapes do not fit: P(%u,%u) q(%u,%u) A(%u,%u) u(%u,%u)", P.mShape.rows,
                    P.mShape.cols, q.mShape.rows, q.mShape.cols, A.mShape.rows, A.mShape.cols, u.mShape.rows,
                    u.mShape.cols);
        return false;
    }
    long long nnzA = CountNonZeros(A.mData, m, n, false);
    if (withEquality) {
        if (Aeq == nullptr || beq == nullptr || Aeq->mData == nullptr || beq->mData == nullptr ||
            Aeq->mShape.cols != n || beq->mSize != Aeq->mShape.rows) {
            EIS_LOGE_IN(caller, "osqp run lub equality shapes do not fit: Aeq(%u,%u) beq(%u,%u), %lld variables",
                        Aeq != nullptr ? Aeq->mShape.rows : 0u, Aeq != nullptr ? Aeq->mShape.cols : 0u,
                        beq != nullptr ? beq->mShape.rows : 0u, beq != nullptr ? beq->mShape.cols : 0u, n);
            return false;
        }
        // Equality entries share the buffers for A with the inequality entries, so the two counts
        // are added before the limit is tested.
        nnzA += CountNonZeros(Aeq->mData, Aeq->mShape.rows, n, false);
    }
    // Only the upper triangle of P is counted because that is the part OSQP takes and
    // SolveConverting stores.
    long long nnzP = CountNonZeros(P.mData, n, n, true);
    // Here m leaves out the equality rows. Its limit protects the fixed lower array in OsqpRunLub,
    // while the size of the work buffers depends only on n and the non-zero counts.
    if (n > kQptMaxVariables || m > kQptMaxInequalityRows || nnzP > kQptMaxNnzP || nnzA > kQptMaxNnzA) {
        EIS_LOGE_IN(caller,
                    "osqp run lub program exceeds the work buffers: n=%lld/%lld, rows=%lld/%lld, nnzP=%lld/%lld, "
                    "nnzA=%lld/%lld",
                    n, kQptMaxVariables, m, kQptMaxInequalityRows, nnzP, kQptMaxNnzP, nnzA, kQptMaxNnzA);
        return false;
    }
    return true;
}

// Solved, solved inaccurate and the iteration limit carry a usable iterate; every other status (among them
// the infeasible ones, whose x is a finite sentinel) does not.
bool IsUsableStatus(c_int status) {
    return status == OSQP_SOLVED || status == OSQP_SOLVED_INACCURATE || status == OSQP_MAX_ITER_REACHED;
}

// ReserveWorkspace and SolveConverting both take their settings from here, so a reserved workspace
// is set up with the same values that later solves use.
OSQPSettings TranslationSettings() {
    OSQPSettings settings;
    osqp_set_default_settings(&settings);
    // Running into this limit is not a failure: IsUsableStatus accepts the iterate reached by
    // then.
    settings.max_iter = 5000;
    // Single-precision constants, widened.
    settings.eps_abs = static_cast<double>(0.001f);
    // Widening 0.001f gives about 0.00100000005 rather than the double 0.001, so a plain double
    // literal would slightly shift the stopping test.
    settings.eps_rel = static_cast<double>(0.001f);
    settings.eps_prim_inf = static_cast<double>(0.0001f);
    settings.verbose = 1;
    return settings;
}

// Answers the solution as a 1 x n array, or an empty one when the dense solve fails.
zuvi::NdimArray<double> SolveToArray(const char* caller, const zuvi::NdimArray<double>& P,
                                     const zuvi::NdimArray<double>& q, const zuvi::NdimArray<double>& a,
                                     const double* lower, const double* upper, QptSolveBuffers& buffers) {
    const long long n = a.mShape.cols;
    zuvi::NdimArray<double> result(1u, static_cast<unsigned>(n));
    if (result.mData == nullptr) {
        return zuvi::NdimArray<double>(0u);
    }
    // The solution goes straight into the result's storage. A failed solve copies nothing there,
    // so the array is dropped and callers recognise failure by the empty one.
    if (!SolveDenseProgram(caller, P.mData, q.mData, a.mData, a.mShape.rows, n, lower, upper, buffers, result.mData)) {
        return zuvi::NdimArray<double>(0u);
    }
    return result;
}

}  // namespace

// Penalises steps between neighbouring samples. For n = 4 the diagonal is 1, 2, 2, 1.
void SetQ1Lub(zuvi::NdimArray<double>& m, int n) {
    static const int kD1[] = {-1, 1};
    SetDifferencePenalty(m, n, kD1, 1);
}

// Penalises changes of step. For n = 5 the diagonal is 1, 5, 6, 5, 1, and fewer than 3 samples add
// nothing.
void SetQ2Lub(zuvi::NdimArray<double>& m, int n) {
    static const int kD2[] = {1, -2, 1};
    SetDifferencePenalty(m, n, kD2, 2);
}

// Penalises changes in the second difference, so it needs at least 4 samples. With exactly 4 there
// is one row and the diagonal is 1, 9, 9, 1.
void SetQ3Lub(zuvi::NdimArray<double>& m, int n) {
    static const int kD3[] = {-1, 3, -3, 1};
    SetDifferencePenalty(m, n, kD3, 3);
}

// Returns w0 * I + w1 * Q1 + w2 * Q2 + w3 * Q3. For n = 3, w0 = 1, w1 = 2 and the rest 0, the
// diagonal is 3, 5, 3 with -2 beside it. Non-negative weights keep the sum positive semidefinite,
// which OSQP requires of P.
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

long long ConvertToColumns(long long rows, long long cols, const double* dense, double* values, long long* rowIndex,
                           long long* colStart, bool upperOnly, long long capacity) {
    return Convert(rows, cols, dense, values, rowIndex, colStart, upperOnly, capacity);
}

// No capacity is passed, so only kept entries are written and the arrays need room for the
// non-zeros alone.
long long matrix2cscLub(long long rows, long long cols, double* dense, double* values, long long* rowIndex,
                        long long* colStart) {
    return Convert(rows, cols, dense, values, rowIndex, colStart, false);
}

long long matrix2cscUppertrLub(long long rows, long long cols, double* dense, double* values, long long* rowIndex,
                               long long* colStart) {
    return Convert(rows, cols, dense, values, rowIndex, colStart, true);
}

zuvi::NdimArray<double> OsqpRunLub(zuvi::NdimArray<double>& P, zuvi::NdimArray<double>& q, zuvi::NdimArray<double>& A,
                                   zuvi::NdimArray<double>& u, zuvi::NdimArray<double>* Aeq,
                                   zuvi::NdimArray<double>* beq, int withEquality) {
    // This must stay first: the steps below index the arrays and fill the work buffers without
    // checking sizes again.
    if (!FitsWorkBuffers(__func__, P, q, A, u, Aeq, beq, withEquality != 0)) {
        return zuvi::NdimArray<double>(0u);
    }
    // The buffers live for this call only and are released on every return path. No workspace is
    // reserved, so the solve sets up its own.
    QptSolveBuffers buffers;
    if (!buffers.Allocate()) {
        EIS_LOGE("malloc failed");
        return zuvi::NdimArray<double>(0u);
    }
    if (withEquality == 0) {
        double lower[kQptMaxInequalityRows];
        // The whole array is filled although the solver reads only as many entries as A has rows.
        for (long long i = 0; i < kQptMaxInequalityRows; ++i) {
            lower[i] = kQptLowerBound;
        }
        return SolveToArray(__func__, P, q, A, lower, u.mData, buffers);
    }
    // Equality rows below the inequality rows, with l = u = beq.
    zuvi::NdimArray<double> aAll = zuvi::append(A, *Aeq, zuvi::AXIS_ROW);
    zuvi::NdimArray<double> uAll = zuvi::append(u, *beq, zuvi::AXIS_COL);
    // The lower bounds start as a copy of the upper ones, and the loop below then opens the
    // inequality part. With u = (3, 4) and beq = (7), the upper bounds are 3, 4, 7 and the lower
    // ones kQptLowerBound twice, then 7.
    zuvi::NdimArray<double> lAll = zuvi::append(u, *beq, zuvi::AXIS_COL);
    if (aAll.mData == nullptr || uAll.mData == nullptr || lAll.mData == nullptr) {
        EIS_LOGE("malloc failed");
        return zuvi::NdimArray<double>(0u);
    }
    for (uint32_t i = 0; i < A.mShape.rows; ++i) {
        lAll.mData[i] = kQptLowerBound;
    }
    return SolveToArray(__func__, P, q, aAll, lAll.mData, uAll.mData, buffers);
}

QptSolveBuffers::~QptSolveBuffers() {
    // Both release calls accept null, so an object that never allocated or reserved can be
    // destroyed too. The part pointers all lie inside block_ and must not be freed separately.
    osqp_cleanup(work_);
    std::free(block_);
}

bool QptSolveBuffers::Allocate() {
    // A repeated call keeps the block, and with it the converted constraint rows that
    // SolveDenseProgramSameRows may reuse.
    if (block_ != nullptr) {
        return true;
    }
    block_ = std::malloc(kWorkBufferBytes);
    if (block_ == nullptr) {
        return false;
    }
    // Every part holds 8-byte elements, so each starts aligned.
    pValues_ = static_cast<double*>(block_);
    // The parts follow the order of the terms in kWorkBufferBytes. A part added or enlarged here
    // needs the same change there, or the last one runs past the block.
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
    // Reserving is optional: after false, SolveConverting still works by setting up a workspace
    // for each solve.
    return false;
#else
    // The first workspace is kept even if this call asks for another size.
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
        // Each row gets exactly one entry, so count ends at rows. With n = 3 and 7 rows, the
        // columns hold rows 0, 3, 6, then 1, 4, then 2, 5, and the starts are 0, 3, 5, 7.
        for (c_int r = j; r < rows; r += n) aRows[static_cast<size_t>(count++)] = r;
    }
    aCols[static_cast<size_t>(n)] = count;
    std::vector<double> q(static_cast<size_t>(n), 0.0);
    std::vector<double> l(static_cast<size_t>(rows), -1.0);
    std::vector<double> u(static_cast<size_t>(rows), 1.0);
    // The final -1 tells OSQP that the matrix is in compressed-column form and not a list of
    // triplets.
    csc p{n, n, n, pCols.data(), pRows.data(), pValues.data(), -1};
    csc a{rows, rows, n, aCols.data(), aRows.data(), aValues.data(), -1};
    OSQPData data{n, rows, &p, &a, q.data(), l.data(), u.data()};
    OSQPSettings settings = TranslationSettings();
    // OSQP copies the program during setup, so the local vectors may go away when this function
    // returns.
    if (osqp_setup(&work_, &data, &settings) != 0) {
        osqp_cleanup(work_);
        // Without this reset the destructor would clean up the same workspace again, and the next
        // solve would try to reuse it.
        work_ = nullptr;
        return false;
    }
    return true;
#endif
}

bool SolveConverting(const char* caller, const double* P, const double* q, const double* a, long long rows,
                     long long n, const double* lower, const double* upper, QptSolveBuffers& buffers, double* x,
                     bool keepA) {
    // Allocate must have succeeded before any solve. The conversions below also rely on the
    // program fitting the limits, which is not checked here.
    if (buffers.block_ == nullptr) {
        EIS_LOGE_IN(caller, "malloc failed");
        return false;
    }
    c_int nnzP = Convert(n, n, P, buffers.pValues_, buffers.pRows_, buffers.pCols_, true, kQptMaxNnzP);
    c_int nnzA = 0;
    // The match is by address and shape, not by content. A caller passing keepA must not have
    // changed the values behind the pointer since they were last converted.
    if (keepA && a != nullptr && a == buffers.convertedA_ && rows == buffers.convertedRows_ &&
        n == buffers.convertedN_) {
        nnzA = buffers.convertedNnz_;
    } else {
        nnzA = Convert(rows, n, a, buffers.aValues_, buffers.aRows_, buffers.aCols_, false, kQptMaxNnzA);
        // The record is updated even when keepA is false, so a solve through SolveDenseProgram can
        // supply the rows for a later SolveDenseProgramSameRows.
        buffers.convertedA_ = a;
        buffers.convertedRows_ = rows;
        buffers.convertedN_ = n;
        buffers.convertedNnz_ = nnzA;
    }
    // The headers csc_matrix would allocate are filled in place: they only point at the buffers.
    csc pMatrix{nnzP, n, n, buffers.pCols_, buffers.pRows_, buffers.pValues_, -1};
    csc aMatrix{nnzA, rows, n, buffers.aCols_, buffers.aRows_, buffers.aValues_, -1};

    OSQPData data;
    data.n = n;
    data.m = rows;
    data.P = &pMatrix;
    data.A = &aMatrix;
    // OSQPData has non-const pointers, but setup works on its own copies, so the caller's vectors
    // are not modified.
    data.q = const_cast<double*>(q);
    data.l = const_cast<double*>(lower);
    data.u = const_cast<double*>(upper);
    OSQPSettings settings = TranslationSettings();

    // This stays null when the reserved workspace is used, so the cleanup at the end frees only a
    // workspace made for this call.
    OSQPWorkspace* ownWork = nullptr;
    OSQPWorkspace* work = nullptr;
    c_int exitFlag = 1;
#ifndef RUVOV3_SYSTEM_OSQP
    if (buffers.work_ != nullptr) {
        // If reuse is refused, work stays null and the fresh setup below takes over, so the solve
        // is slower but not lost.
        exitFlag = osqp_setup_reuse(buffers.work_, &data, &settings);
        if (exitFlag == 0) {
            work = buffers.work_;
        }
    }
#endif
    if (work == nullptr) {
        exitFlag = osqp_setup(&ownWork, &data, &settings);
        if (exitFlag != 0) {
            EIS_LOGW_IN(caller, "osqp_E osqp_setup fail %llu %p\n", static_cast<unsigned long long>(exitFlag),
                        static_cast<void*>(ownWork));
            // A failed setup can leave a partly built workspace behind, which still has to be
            // released.
            osqp_cleanup(ownWork);
            return false;
        }
        work = ownWork;
    }

    c_int solveRet = osqp_solve(work);
    c_int status = work->info->status_val;
    EIS_LOGD_IN(SWITCH_GENERAL, caller, "____osqpt_solve___ number of iterations taken: %llu\n",
                static_cast<unsigned long long>(work->info->iter));
    // The return code is only logged. Whether the result counts is decided by the status and the
    // finiteness check below.
    if (solveRet != 0) {
        EIS_LOGD_IN(SWITCH_GENERAL, caller, "osqpt_E solve %llu\n", static_cast<unsigned long long>(solveRet));
    }
    if (status != OSQP_SOLVED) {
        EIS_LOGD_IN(SWITCH_GENERAL, caller, "osqpt_E solve pok status:%lld\n", static_cast<long long>(status));
    }
    bool usable = IsUsableStatus(status);
    // An accepted status is not enough: the loop stops at the first NaN or infinite component and
    // the whole solution is rejected.
    for (c_int i = 0; usable && i < n; ++i) {
        usable = std::isfinite(work->solution->x[i]);
    }
    if (!usable) {
        EIS_LOGW_IN(caller, "osqp_E osqp_solve fail status:%lld\n", static_cast<long long>(status));
    } else {
        size_t bytes = sizeof(double) * static_cast<size_t>(n);
        // This is the only write to x, so after a failure before this point the caller's earlier
        // values are still there.
        errno_t ret = memcpy_s(x, bytes, work->solution->x, bytes);
        if (ret != EOK) {
            EIS_LOGW_IN(caller, "%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__,
                        ret, static_cast<unsigned long>(bytes), static_cast<unsigned long>(bytes));
            usable = false;
        }
    }
    // Cleanup has to follow the copy because the solution is stored inside the workspace.
    osqp_cleanup(ownWork);
    return usable;
}

bool SolveDenseProgram(const char* caller, const double* P, const double* q, const double* a, long long rows,
                       long long n, const double* lower, const double* upper, QptSolveBuffers& buffers, double* x) {
    // Converts the rows again on every call, so this is the entry to use when the values behind a
    // may have changed.
    return SolveConverting(caller, P, q, a, rows, n, lower, upper, buffers, x, false);
}

bool SolveDenseProgramSameRows(const char* caller, const double* P, const double* q, const double* a, long long rows,
                               long long n, const double* lower, const double* upper, QptSolveBuffers& buffers,
                               double* x) {
    // Skips converting the rows when a, rows and n match the last conversion in these buffers. P
    // is still converted each time, and q and both bounds may differ between calls.
    return SolveConverting(caller, P, q, a, rows, n, lower, upper, buffers, x, true);
}

}  // namespace qpt
