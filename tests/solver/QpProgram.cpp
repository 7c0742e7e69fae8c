// Dense quadratic programs for the solver tests and a one-call setup, solve and cleanup through the C interface.
#include "QpProgram.h"

#include <cstdlib>

#include "logging/EisLog.h"

namespace qptest {

// Builds small quadratic programs as dense row-major arrays, turns them into the compressed-column
// form the solver takes, and runs them through setup, solve and cleanup. SetupAndSolve wraps a
// DenseProgram in a ProgramData, whose OSQPData points into vectors that object owns, so it has to
// live until cleanup is done. Results are copied out before the workspace goes, so a SolveResult
// stands on its own.
CscArrays ToCsc(const std::vector<c_float>& dense, c_int rows, c_int cols, bool upperOnly) {
    CscArrays c;
    c.p.push_back(0);
    for (c_int j = 0; j < cols; ++j) {
        for (c_int r = 0; r < rows; ++r) {
            const c_float v = dense[static_cast<size_t>(r * cols + j)];
            // Rows ascend within a column because r is the inner loop. For the demo P {4, 1, 1, 2}
            // with upperOnly, x is {4, 1, 2}, i is {0, 0, 1} and p is {0, 1, 3}.
            if (v == 0.0 || (upperOnly && r > j)) continue;
            c.x.push_back(v);
            c.i.push_back(r);
        }
        c.p.push_back(static_cast<c_int>(c.x.size()));
    }
    // Keep the data pointers valid even for an empty matrix.
    c.x.reserve(1);
    c.i.reserve(1);
    return c;
}

ProgramData::ProgramData(const DenseProgram& prog)
    : prog_(prog), P_(ToCsc(prog.P, prog.n, prog.n, true)), A_(ToCsc(prog.A, prog.m, prog.n, false)) {
    // With m = 0 these could have a null data(). Reserving comes before the pointers are taken
    // below, since growing a vector moves its storage.
    prog_.l.reserve(1);
    prog_.u.reserve(1);
    data_.n = prog_.n;
    data_.m = prog_.m;
    data_.P = csc_matrix(prog_.n, prog_.n, P_.p.back(), P_.x.data(), P_.i.data(), P_.p.data());
    data_.A = csc_matrix(prog_.m, prog_.n, A_.p.back(), A_.x.data(), A_.i.data(), A_.p.data());
    data_.q = prog_.q.data();
    data_.l = prog_.l.data();
    data_.u = prog_.u.data();
    ownP_ = data_.P;
    ownA_ = data_.A;
}

ProgramData::~ProgramData() {
    // Only the headers are freed; the arrays they point to belong to the vectors in P_ and A_.
    std::free(ownP_);
    std::free(ownA_);
}

OSQPSettings QuietDefaults() {
    OSQPSettings s;
    osqp_set_default_settings(&s);
    s.verbose = 0;
    return s;
}

SolveResult SetupAndSolve(const DenseProgram& prog, const OSQPSettings& settings) {
    SolveResult r;
    ProgramData data(prog);
    OSQPWorkspace* work = nullptr;
    r.setupFlag = osqp_setup(&work, data.Data(), &settings);
    // After a failed setup solveFlag stays -1 and x and y stay empty, while cleanup still runs.
    if (r.setupFlag == 0) {
        r.solveFlag = osqp_solve(work);
        r.status = work->info->status_val;
        r.statusText = work->info->status;
        r.iter = work->info->iter;
        r.rhoUpdates = work->info->rho_updates;
        r.obj = work->info->obj_val;
        r.rhoEstimate = work->info->rho_estimate;
        r.x.assign(work->solution->x, work->solution->x + prog.n);
        r.y.assign(work->solution->y, work->solution->y + prog.m);
    }
    osqp_cleanup(work);
    return r;
}

DenseProgram DemoProgram() {
    DenseProgram p;
    p.n = 2;
    p.m = 3;
    p.P = {4, 1, 1, 2};
    p.q = {1, 1};
    p.A = {1, 1, 1, 0, 0, 1};
    p.l = {1, 0, 0};
    p.u = {1, 0.7, 0.7};
    return p;
}

DenseProgram ThreeVariableProgram() {
    DenseProgram p;
    p.n = 3;
    p.m = 7;
    p.P = {2, 1, 1, 1, 2, 1, 1, 1, 2};
    p.q = {1.2, 2.5, -10};
    p.A = {1, 0, 0, 0, 1, 0, 0, 0, 1, -0.7, 0.5, 0, 0.5, -1, 0, 0, 0.13, -1, 0.1, -3, -1.3};
    p.u = {10, 10, 10, 1.7, -7.1, -3.31, 2.59};
    p.l.assign(7, -OSQP_INFTY);
    return p;
}

DenseProgram SevenFrameProgram(c_float pad, int frameA, c_float valueA, int frameB, c_float valueB) {
    const int n = 7;
    const c_float raw[n] = {0, 1.5, 2.7, 4.9, 5.1, 7.8, 8.0};
    const c_float w[4] = {1, 10, 50, 200};
    DenseProgram p;
    p.n = n;
    p.m = 2 * n + 2;
    p.P.assign(n * n, 0.0);
    for (int i = 0; i < n; ++i) p.P[i * n + i] += 2 * w[0];
    const std::vector<std::vector<c_float>> diffs = {{-1, 1}, {1, -2, 1}, {-1, 3, -3, 1}};
    for (int order = 1; order <= 3; ++order) {
        const std::vector<c_float>& c = diffs[order - 1];
        for (int r = 0; r + order < n; ++r) {
            for (int a = 0; a <= order; ++a) {
                // Adds 2 w c c' for one difference window; the 2 cancels the 1/2 in the cost. At
                // order 1 and r = 0, P(0,0) and P(1,1) gain 20, P(0,1) and P(1,0) lose 20.
                for (int b = 0; b <= order; ++b) p.P[(r + a) * n + (r + b)] += 2 * w[order] * c[a] * c[b];
            }
        }
    }
    for (int i = 0; i < n; ++i) p.q.push_back(-2 * w[0] * raw[i]);
    p.A.assign(static_cast<size_t>(p.m * n), 0.0);
    for (int i = 0; i < n; ++i) {
        p.A[(2 * i) * n + i] = 1;
        p.A[(2 * i + 1) * n + i] = -1;
        p.l.push_back(-1e15);
        p.u.push_back(raw[i] + pad);
        p.l.push_back(-1e15);
        // The lower pad as an upper bound on -x: frame 1 with pad 1 gives x <= 2.5 and -x <= -0.5,
        // so x lies in [0.5, 2.5].
        p.u.push_back(-(raw[i] - pad));
    }
    p.A[(2 * n) * n + frameA] = 1;
    p.A[(2 * n + 1) * n + frameB] = 1;
    // Equal bounds pin the frame; pushed last, they line up with rows 14 and 15.
    p.l.push_back(valueA);
    p.u.push_back(valueA);
    p.l.push_back(valueB);
    p.u.push_back(valueB);
    return p;
}

DenseProgram BindingPadsProgram() { return SevenFrameProgram(1.0, 4, 5.0, 5, 7.0); }

DenseProgram LongRunProgram() { return SevenFrameProgram(2.0, 0, 0.3, 1, 1.9); }

DenseProgram EqualityOnlyProgram() {
    DenseProgram p = DemoProgram();
    p.m = 1;
    p.A = {1, 1};
    p.l = {1};
    p.u = {1};
    return p;
}

DebugSwitchOn::DebugSwitchOn() : saved_(g_switch[SWITCH_GENERAL]) { g_switch[SWITCH_GENERAL] = 1; }

// Restores the earlier value rather than 0, so an inner object leaves the switch on for an outer
// one.
DebugSwitchOn::~DebugSwitchOn() { g_switch[SWITCH_GENERAL] = saved_; }

}  // namespace qptest
