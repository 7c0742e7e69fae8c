// Bounded translation program: difference-penalty matrices, dense-to-compressed-column conversion and the
// bounded solve through the OSQP interface. Stateless: every buffer and workspace lives for one call.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPT_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPT_H

#include "core/eis/camera_path/numerical/nd_array.h"

namespace qpt {

// Capacities of the solve's work buffers; larger programs are refused.
constexpr long long kQptMaxVariables = 100;
constexpr long long kQptMaxInequalityRows = 200;
constexpr long long kQptMaxNnzP = 10000;  // upper triangle of P with the diagonal
constexpr long long kQptMaxNnzA = 20000;  // constraint matrix with its equality rows
// Lower limit of every inequality row.
constexpr double kQptLowerBound = -1e15;

// Q_k = D_k' D_k for n samples, D_k the k-th order difference operator: each setter writes the non-zero
// entries of its matrix into m (n x n, zero-filled by the caller) and leaves the others; nothing for n < 1.
void SetQ1Lub(zuvi::NdimArray<double>& m, int n);
void SetQ2Lub(zuvi::NdimArray<double>& m, int n);
void SetQ3Lub(zuvi::NdimArray<double>& m, int n);

// w0 I + w1 Q1 + w2 Q2 + w3 Q3 (n x n), evaluated as ((w0 I + w1 Q1) + w2 Q2) + w3 Q3 in double.
zuvi::NdimArray<double> BuildDisrectizedMatrixLub(int n, float w0, float w1, float w2, float w3);

// Dense row-major rows x cols to compressed columns: columns in order, rows ascending, exact zeros dropped;
// colStart has cols + 1 entries. Answers the number of stored entries.
long long matrix2cscLub(long long rows, long long cols, double* dense, double* values, long long* rowIndex,
                        long long* colStart);
// The same, keeping only entries with row <= column.
long long matrix2cscUppertrLub(long long rows, long long cols, double* dense, double* values, long long* rowIndex,
                               long long* colStart);

// minimise 1/2 x'Px + q'x subject to A x <= u and, when withEquality is non-zero, Aeq x = beq.
// P is n x n (upper triangle read), q 1 x n, A m x n, u 1 x m, Aeq k x n, beq 1 x k.
// Answers the 1 x n solution, or an empty array when the program exceeds the capacities, the setup fails, or
// the solve ends neither solved, solved inaccurate nor at the iteration limit, or with a non-finite value.
zuvi::NdimArray<double> OsqpRunLub(zuvi::NdimArray<double>& P, zuvi::NdimArray<double>& q, zuvi::NdimArray<double>& A,
                                   zuvi::NdimArray<double>& u, zuvi::NdimArray<double>* Aeq,
                                   zuvi::NdimArray<double>* beq, int withEquality);

}  // namespace qpt

#endif
