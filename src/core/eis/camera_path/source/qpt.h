// Bounded translation program: difference-penalty matrices, dense-to-compressed-column conversion and the
// bounded solve through the OSQP interface. Stateless: every buffer and workspace lives for one call.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPT_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPT_H

#include "core/eis/camera_path/numerical/nd_array.h"
#include "solver/osqp.h"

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

// matrix2cscLub (upperOnly false) or matrix2cscUppertrLub (true) into values and rowIndex of capacity entries each:
// when they can take every visited entry (rows x cols fit), without a branch on the pattern.
long long ConvertToColumns(long long rows, long long cols, const double* dense, double* values, long long* rowIndex,
                           long long* colStart, bool upperOnly, long long capacity);

// minimise 1/2 x'Px + q'x subject to A x <= u and, when withEquality is non-zero, Aeq x = beq.
// P is n x n (upper triangle read), q 1 x n, A m x n, u 1 x m, Aeq k x n, beq 1 x k.
// Answers the 1 x n solution, or an empty array when the program exceeds the capacities, the setup fails, or
// the solve ends neither solved, solved inaccurate nor at the iteration limit, or with a non-finite value.
zuvi::NdimArray<double> OsqpRunLub(zuvi::NdimArray<double>& P, zuvi::NdimArray<double>& q, zuvi::NdimArray<double>& A,
                                   zuvi::NdimArray<double>& u, zuvi::NdimArray<double>* Aeq,
                                   zuvi::NdimArray<double>* beq, int withEquality);

// Compressed-column buffers of one solve (481,616 bytes in one block) and, once reserved, a solver workspace
// that every later solve sets its program up in, so a holder that lives for the stream solves without
// allocating. Not copyable; one holder per thread.
class QptSolveBuffers {
  public:
    QptSolveBuffers() = default;
    ~QptSolveBuffers();
    QptSolveBuffers(const QptSolveBuffers&) = delete;
    QptSolveBuffers& operator=(const QptSolveBuffers&) = delete;

    // The compressed-column buffers; true when they exist.
    bool Allocate();
    // A workspace for programs of up to n variables and rows rows; true when one is kept. Without one, every
    // solve sets up and releases its own.
    bool ReserveWorkspace(long long n, long long rows);
    bool HasBuffers() const { return block_ != nullptr; }
    bool HasWorkspace() const { return work_ != nullptr; }

  private:
    friend bool SolveConverting(const char* caller, const double* P, const double* q, const double* a, long long rows,
                                long long n, const double* lower, const double* upper, QptSolveBuffers& buffers,
                                double* x, bool keepA);
    void* block_ = nullptr;
    double* pValues_ = nullptr;
    c_int* pRows_ = nullptr;
    c_int* pCols_ = nullptr;
    double* aValues_ = nullptr;
    c_int* aRows_ = nullptr;
    c_int* aCols_ = nullptr;
    // The dense constraint rows whose compressed columns the A buffers hold, and their shape; none at first.
    const double* convertedA_ = nullptr;
    long long convertedRows_ = -1;
    long long convertedN_ = -1;
    long long convertedNnz_ = 0;
    OSQPWorkspace* work_ = nullptr;
};

// minimise 1/2 x'Px + q'x subject to lower <= a x <= upper, a dense row-major rows x n, P n x n (upper triangle
// read), with the settings of OsqpRunLub. x receives the n solution values; false (x untouched) when the setup
// fails or the solve ends without a usable finite solution. The buffers must hold their compressed columns. Its
// lines are written under the caller's name.
bool SolveDenseProgram(const char* caller, const double* P, const double* q, const double* a, long long rows,
                       long long n, const double* lower, const double* upper, QptSolveBuffers& buffers, double* x);

// SolveDenseProgram for the constraint rows of the previous solve on these buffers: when a is the array, rows and n
// the shape that solve converted (and a unchanged since), their compressed columns are taken as they are; else a
// is converted as SolveDenseProgram does.
bool SolveDenseProgramSameRows(const char* caller, const double* P, const double* q, const double* a, long long rows,
                               long long n, const double* lower, const double* upper, QptSolveBuffers& buffers,
                               double* x);

}  // namespace qpt

#endif
