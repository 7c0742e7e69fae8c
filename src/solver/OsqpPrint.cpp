// Verbose output in the layout of OSQP 0.6's logs, one debug line per printed line.
#include <cstring>

#include "logging/EisLog.h"
#include "solver/OsqpInternal.h"

namespace ruvov3solver {
namespace {

// Formats a solver workspace as debug log text: a banner with problem sizes and settings, a table
// row per call, and a closing summary. The three printers only read the workspace, so its
// settings, info and linear solver records must be filled in before the call that uses them.
constexpr int kRuleWidth = 65;
// Nothing ties this literal to kRuleWidth; change both together or centred text drifts off the
// rule.
constexpr const char* kRule = "-----------------------------------------------------------------";

void PrintCentred(const char* text) {
    const int len = static_cast<int>(std::strlen(text));
    // A 49-character text gets (65 - 49) / 2 = 8 blanks. Longer texts get 0, since printf takes a
    // negative width as left-justified and would still pad.
    const int pad = len < kRuleWidth ? (kRuleWidth - len) / 2 : 0;
    EIS_LOGD(SWITCH_GENERAL, "%*s%s", pad, "", text);
}

const char* OnOff(c_int v) { return v != 0 ? "on" : "off"; }

}  // namespace

void PrintSetupHeader(const OSQPWorkspace* work) {
    const OSQPSettings* s = work->settings;
    const OSQPDenseLinsys* ls = work->linsys_solver;
    EIS_LOGD(SWITCH_GENERAL, "%s", kRule);
    PrintCentred("ruvov3 QP solver  -  OSQP v0.6.0 interface");
    PrintCentred("operator splitting (ADMM) with a dense LDL' factorisation");
    PrintCentred("part of libruvov3, the video stabilisation engine");
    EIS_LOGD(SWITCH_GENERAL, "%s", kRule);
    EIS_LOGD(SWITCH_GENERAL, "problem:  variables n = %lld, constraints m = %lld", ls->n, ls->m);
    // These are stored entries: P holds its upper triangle only, so a full 2 x 2 P counts 3.
    EIS_LOGD(SWITCH_GENERAL, "          nnz(P) + nnz(A) = %lld", ls->nnzP + ls->nnzA);
    // The name can be fixed because setup refuses MKL_PARDISO_SOLVER.
    EIS_LOGD(SWITCH_GENERAL, "settings: linear system solver = qdldl,");
    EIS_LOGD(SWITCH_GENERAL, "          eps_abs = %.1e, eps_rel = %.1e,", s->eps_abs, s->eps_rel);
    EIS_LOGD(SWITCH_GENERAL, "          eps_prim_inf = %.1e, eps_dual_inf = %.1e,", s->eps_prim_inf, s->eps_dual_inf);
    if (s->adaptive_rho != 0) {
        EIS_LOGD(SWITCH_GENERAL, "          rho = %.2e (adaptive),", s->rho);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "          rho = %.2e,", s->rho);
    }
    EIS_LOGD(SWITCH_GENERAL, "          sigma = %.2e, alpha = %.2f, max_iter = %lld", s->sigma, s->alpha, s->max_iter);
    // The setting is both switch and interval: 0 means off, 25 prints "on (interval 25)".
    if (s->check_termination != 0) {
        EIS_LOGD(SWITCH_GENERAL, "          check_termination: on (interval %lld),", s->check_termination);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "          check_termination: off,");
    }
    // scaling is a pass count, so 10 passes print just "on".
    EIS_LOGD(SWITCH_GENERAL, "          scaling: %s, scaled_termination: %s", OnOff(s->scaling),
             OnOff(s->scaled_termination));
    EIS_LOGD(SWITCH_GENERAL, "          warm start: %s, polish: %s,", OnOff(s->warm_start), OnOff(s->polish));
    EIS_LOGD(SWITCH_GENERAL, "%s", "");
    // The titles sit over the field widths in PrintIterationRow; change them together.
    EIS_LOGD(SWITCH_GENERAL, "iter   objective    pri res    dua res    rho");
}

void PrintIterationRow(const OSQPWorkspace* work) {
    const OSQPInfo* info = work->info;
    EIS_LOGD(SWITCH_GENERAL, "%4lld %12.4e  %9.2e  %9.2e  %9.2e", info->iter, info->obj_val, info->pri_res,
             info->dua_res, work->settings->rho);
}

void PrintFooter(const OSQPWorkspace* work) {
    const OSQPInfo* info = work->info;
    EIS_LOGD(SWITCH_GENERAL, "%s", "");
    // The longest labels have 21 characters, so width 22 keeps one blank before the value.
    EIS_LOGD(SWITCH_GENERAL, "%-22s%s", "status:", info->status);
    if (work->settings->polish != 0) {
        // Setup leaves status_polish at 0, which reads "not performed".
        EIS_LOGD(
            SWITCH_GENERAL, "%-22s%s", "solution polish:",
            info->status_polish == 1 ? "successful" : (info->status_polish < 0 ? "unsuccessful" : "not performed"));
    }
    EIS_LOGD(SWITCH_GENERAL, "%-22s%lld", "number of iterations:", info->iter);
    if (info->status_val == OSQP_SOLVED || info->status_val == OSQP_SOLVED_INACCURATE) {
        EIS_LOGD(SWITCH_GENERAL, "%-22s%.4f", "optimal objective:", info->obj_val);
    }
    // Setup starts this estimate at the clamped rho.
    EIS_LOGD(SWITCH_GENERAL, "%-22s%.2e", "optimal rho estimate:", info->rho_estimate);
}

}  // namespace ruvov3solver
