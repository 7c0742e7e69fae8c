/* Quadratic-program solver with the public C interface of OSQP 0.6.0 (64-bit integers, double floats).
 * Solves  minimise 1/2 x'Px + q'x  subject to  l <= Ax <= u  by relaxed ADMM on a dense LDL' of the KKT matrix.
 * All state lives in the workspace: separate workspaces may be used on separate threads at once. */
#ifndef RUVOV3_SOLVER_OSQP_H
#define RUVOV3_SOLVER_OSQP_H

#ifdef RUVOV3_SYSTEM_OSQP
/* Build against an installed OSQP 0.6 instead: its own header declares the same names. */
#include <osqp.h>
#ifdef __cplusplus
static_assert(sizeof(c_int) == 8 && sizeof(c_float) == 8, "the engine needs OSQP built with DLONG on, DFLOAT off");
#endif
#else

#ifdef __cplusplus
extern "C" {
#endif

typedef long long c_int;
typedef double c_float;

/* Infinite bound; also the objective reported for a primal-infeasible program (minus it: dual). */
#define OSQP_INFTY ((c_float)1e30)
/* No-solution fill of x and y. 0.6 writes (c_float)0x7fc00000, which is 2143289344.0 and finite, not a NaN. */
#define OSQP_NAN ((c_float)0x7fc00000)

/* Exit flags of osqp_setup (and 7 of the other entries). */
enum osqp_error_type {
    OSQP_DATA_VALIDATION_ERROR = 1,
    OSQP_SETTINGS_VALIDATION_ERROR = 2,
    OSQP_LINSYS_SOLVER_LOAD_ERROR = 3,
    OSQP_LINSYS_SOLVER_INIT_ERROR = 4,
    OSQP_NONCVX_ERROR = 5,
    OSQP_MEM_ALLOC_ERROR = 6,
    OSQP_WORKSPACE_NOT_INIT_ERROR = 7
};

/* info->status_val. */
#define OSQP_DUAL_INFEASIBLE_INACCURATE (4)
#define OSQP_PRIMAL_INFEASIBLE_INACCURATE (3)
#define OSQP_SOLVED_INACCURATE (2)
#define OSQP_SOLVED (1)
#define OSQP_MAX_ITER_REACHED (-2)
#define OSQP_PRIMAL_INFEASIBLE (-3)
#define OSQP_DUAL_INFEASIBLE (-4)
#define OSQP_SIGINT (-5)
#define OSQP_TIME_LIMIT_REACHED (-6)
#define OSQP_NON_CVX (-7)
#define OSQP_UNSOLVED (-10)

/* settings->linsys_solver. Only QDLDL_SOLVER is available (served by the dense factorisation). */
enum linsys_solver_type { QDLDL_SOLVER, MKL_PARDISO_SOLVER };

/* Compressed-column matrix; nz = -1 marks compressed columns. */
typedef struct {
    c_int nzmax; /* capacity (the entry count given to csc_matrix) */
    c_int m;     /* rows */
    c_int n;     /* columns */
    c_int* p;    /* n + 1 column pointers */
    c_int* i;    /* 0-based row indices, ascending within a column */
    c_float* x;  /* values */
    c_int nz;    /* -1 */
} csc;

typedef struct {
    c_int n;    /* variables */
    c_int m;    /* constraint rows */
    csc* P;     /* n x n, upper triangle with the diagonal */
    csc* A;     /* m x n */
    c_float* q; /* n */
    c_float* l; /* m, may be -OSQP_INFTY or -inf */
    c_float* u; /* m, may be OSQP_INFTY or inf */
} OSQPData;

typedef struct {
    c_float rho;                           /* initial scalar step size, > 0 */
    c_float sigma;                         /* > 0 */
    c_int scaling;                         /* Ruiz passes, 0 = off */
    c_int adaptive_rho;                    /* 0 / 1 */
    c_int adaptive_rho_interval;           /* iterations; 0 = 4 x check_termination (100 when that is 0) */
    c_float adaptive_rho_tolerance;        /* >= 1 */
    c_float adaptive_rho_fraction;         /* > 0; stored, unused (no timing) */
    c_int max_iter;                        /* > 0 */
    c_float eps_abs;                       /* >= 0 */
    c_float eps_rel;                       /* >= 0 */
    c_float eps_prim_inf;                  /* >= 0 */
    c_float eps_dual_inf;                  /* >= 0 */
    c_float alpha;                         /* relaxation, 0 < alpha < 2 */
    enum linsys_solver_type linsys_solver; /* QDLDL_SOLVER */
    c_float delta;                         /* > 0, polishing only */
    c_int polish;                          /* 0 / 1; polishing is not performed */
    c_int polish_refine_iter;              /* > 0 */
    c_int verbose;                         /* 0 / 1; lines go to the debug log */
    c_int scaled_termination;              /* 0 / 1 */
    c_int check_termination;               /* iterations between checks, 0 = only at the end */
    c_int warm_start;                      /* 0 / 1 */
    c_float time_limit;                    /* >= 0; stored, unused (no timing) */
} OSQPSettings;

typedef struct {
    c_int iter;          /* iterations taken */
    char status[32];     /* lower-case status text */
    c_int status_val;    /* OSQP_SOLVED, ... */
    c_int status_polish; /* 1 done, 0 not performed, -1 failed */
    c_float obj_val;     /* unscaled objective of the returned x */
    c_float pri_res;     /* from the last termination check */
    c_float dua_res;
    c_float setup_time; /* the five times stay 0: nothing is timed */
    c_float solve_time;
    c_float update_time;
    c_float polish_time;
    c_float run_time;
    c_int rho_updates;
    c_float rho_estimate;
} OSQPInfo;

typedef struct {
    c_float* x; /* n */
    c_float* y; /* m */
} OSQPSolution;

/* Scaling: scaled P = c D P D, q = c D q, A = E A D, l = E l, u = E u. */
typedef struct {
    c_float c;
    c_float* D;
    c_float* E;
    c_float cinv;
    c_float* Dinv;
    c_float* Einv;
} OSQPScaling;

/* Dense factorisation of the KKT matrix; private to the solver. */
typedef struct OSQPDenseLinsys OSQPDenseLinsys;

typedef struct {
    OSQPData* data; /* n, m and the scaled q, l, u; P and A are held densely by linsys_solver, so both are NULL */
    OSQPDenseLinsys* linsys_solver;
    c_float* rho_vec;     /* m per-row step sizes */
    c_float* rho_inv_vec; /* m */
    c_int* constr_type;   /* m: -1 loose, 0 inequality, 1 equality */
    c_float* x;           /* scaled iterates */
    c_float* y;
    c_float* z;
    c_float* xz_tilde; /* n + m */
    c_float* x_prev;
    c_float* z_prev;
    c_float* Ax;        /* m scratch */
    c_float* Px;        /* n scratch */
    c_float* Aty;       /* n scratch */
    c_float* delta_y;   /* m: last dual step; the primal-infeasibility certificate after status -3 */
    c_float* Atdelta_y; /* n */
    c_float* delta_x;   /* n: last primal step; the dual-infeasibility certificate after status -4 */
    c_float* Pdelta_x;  /* n */
    c_float* Adelta_x;  /* m */
    OSQPSettings* settings;
    OSQPScaling* scaling;
    OSQPSolution* solution;
    OSQPInfo* info;
    c_int first_run;
    c_int summary_printed;
} OSQPWorkspace;

/* Fills in 0.6.0's defaults. */
void osqp_set_default_settings(OSQPSettings* settings);

/* Header only (malloc), pointing at the caller's arrays without copying; free it with free(). NULL on failure. */
csc* csc_matrix(c_int m, c_int n, c_int nzmax, c_float* x, c_int* i, c_int* p);

/* 0 or an exit flag. *workp is written only once the data and settings are valid; after a later failure it
 * holds a partial workspace for osqp_cleanup. The workspace keeps its own copies of the data. */
c_int osqp_setup(OSQPWorkspace** workp, const OSQPData* data, const OSQPSettings* settings);

/* Fills work->solution and work->info; 0, 7 for a NULL workspace, non-zero when a refactorisation fails. */
c_int osqp_solve(OSQPWorkspace* work);

/* Engine extension, not part of OSQP: sets a new program up inside a workspace that osqp_setup made, without
 * allocating. The result is the state osqp_setup would give for the same data and settings. The program may not
 * need more storage than the one the workspace was made for (a larger one answers OSQP_MEM_ALLOC_ERROR and
 * leaves the workspace as it was); validation failures answer as in osqp_setup and leave it as it was too. */
c_int osqp_setup_reuse(OSQPWorkspace* work, const OSQPData* data, const OSQPSettings* settings);

/* Frees the workspace; NULL is accepted. */
c_int osqp_cleanup(OSQPWorkspace* work);

/* Starting iterates in unscaled terms; each sets settings->warm_start to 1. 0, or 7 for NULL. */
c_int osqp_warm_start(OSQPWorkspace* work, const c_float* x, const c_float* y);
c_int osqp_warm_start_x(OSQPWorkspace* work, const c_float* x);
c_int osqp_warm_start_y(OSQPWorkspace* work, const c_float* y);

#ifdef __cplusplus
}
#endif

#endif /* RUVOV3_SYSTEM_OSQP */
#endif
