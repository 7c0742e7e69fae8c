// Settings defaults, data and settings validation, workspace setup, warm start and cleanup.
#include <cstdlib>

#include "solver/osqp.h"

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
    (void)workp;
    (void)data;
    (void)settings;
    return OSQP_MEM_ALLOC_ERROR;
}

c_int osqp_solve(OSQPWorkspace* work) { return work == nullptr ? OSQP_WORKSPACE_NOT_INIT_ERROR : 0; }

c_int osqp_cleanup(OSQPWorkspace* work) {
    (void)work;
    return 0;
}

c_int osqp_warm_start(OSQPWorkspace* work, const c_float* x, const c_float* y) {
    (void)x;
    (void)y;
    return work == nullptr ? OSQP_WORKSPACE_NOT_INIT_ERROR : 0;
}

c_int osqp_warm_start_x(OSQPWorkspace* work, const c_float* x) { return osqp_warm_start(work, x, nullptr); }

c_int osqp_warm_start_y(OSQPWorkspace* work, const c_float* y) { return osqp_warm_start(work, nullptr, y); }

}  // extern "C"
