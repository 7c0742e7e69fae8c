// Dense quadratic programs for the solver tests and a one-call setup, solve and cleanup through the C interface.
#ifndef RUVOV3_TESTS_SOLVER_QPPROGRAM_H
#define RUVOV3_TESTS_SOLVER_QPPROGRAM_H

#include <string>
#include <vector>

#include "solver/osqp.h"

namespace qptest {

// minimise 1/2 x'Px + q'x subject to l <= Ax <= u; P and A dense row-major (only P's upper triangle is passed).
struct DenseProgram {
    c_int n = 0;
    c_int m = 0;
    std::vector<c_float> P;
    std::vector<c_float> q;
    std::vector<c_float> A;
    std::vector<c_float> l;
    std::vector<c_float> u;
};

// Compressed-column arrays of a dense row-major matrix, entries exactly 0 dropped.
struct CscArrays {
    std::vector<c_float> x;
    std::vector<c_int> i;
    std::vector<c_int> p;
};
CscArrays ToCsc(const std::vector<c_float>& dense, c_int rows, c_int cols, bool upperOnly);

// Owns the caller-side arrays and the two csc headers of an OSQPData.
class ProgramData {
  public:
    explicit ProgramData(const DenseProgram& prog);
    ~ProgramData();
    ProgramData(const ProgramData&) = delete;
    ProgramData& operator=(const ProgramData&) = delete;
    OSQPData* Data() { return &data_; }

  private:
    DenseProgram prog_;
    CscArrays P_;
    CscArrays A_;
    OSQPData data_{};
    csc* ownP_ = nullptr;  // the headers made here, freed here even when a test repoints data_
    csc* ownA_ = nullptr;
};

struct SolveResult {
    c_int setupFlag = -1;
    c_int solveFlag = -1;
    c_int status = 0;
    std::string statusText;
    c_int iter = 0;
    c_int rhoUpdates = 0;
    c_float obj = 0.0;
    c_float rhoEstimate = 0.0;
    std::vector<c_float> x;
    std::vector<c_float> y;
};

// osqp_set_default_settings with verbose off.
OSQPSettings QuietDefaults();

SolveResult SetupAndSolve(const DenseProgram& prog, const OSQPSettings& settings);

// The two programs of the published logs: OSQP's demo (A) and the three-variable program (B).
DenseProgram DemoProgram();
DenseProgram ThreeVariableProgram();
// Seven-frame smoothing program as the engine builds it: weights 1, 10, 50, 200 on closeness and the first three
// differences, two one-sided rows per frame (raw -/+ pad, lower bounds -1e15), then two equality rows pinning
// frames frameA and frameB.
DenseProgram SevenFrameProgram(c_float pad, int frameA, c_float valueA, int frameB, c_float valueB);
// Pads of 1 that bind; frames 4 and 5 pinned at 5 and 7 (program C of reference_optima.py).
DenseProgram BindingPadsProgram();
// Pads of 2; frames 0 and 1 pinned at 0.3 and 1.9, which runs past the first step-size update (program D).
DenseProgram LongRunProgram();
// The demo cost with its equality row alone (program E).
DenseProgram EqualityOnlyProgram();

// Sets g_switch[SWITCH_GENERAL] for the lifetime of the object.
class DebugSwitchOn {
  public:
    DebugSwitchOn();
    ~DebugSwitchOn();
    DebugSwitchOn(const DebugSwitchOn&) = delete;
    DebugSwitchOn& operator=(const DebugSwitchOn&) = delete;

  private:
    unsigned char saved_;
};

}  // namespace qptest

#endif
