// Storage of the per-axis translation programs: penalty matrices built once, solve buffers and workspace kept.
#include "core/eis/camera_path/source/QptTranslationWork.h"

#include <new>

#include "logging/EisLog.h"

namespace qpt {

// Sizes the storage for one window length and fills the identity and the three penalty matrices,
// which depend on that length alone. AssembleP then mixes these matrices with the weights it is
// given, so Prepare has to succeed first: it sets the len that AssembleP takes as its extent. len
// and nJ are written last and a failed allocation sets len to 0, so a later call for the same size
// builds again instead of returning early.
bool QptTranslationWork::Prepare(int lenIn, int nJIn) {
    if (lenIn == len && nJIn == nJ && buffers.HasBuffers()) {
        return true;
    }
    // With 30 frames and 4 continuity rows the solve needs 3 * 30 + 4 = 94 rows. A refused size
    // leaves the storage of the earlier window as it was.
    if (lenIn < 1 || nJIn < 0 || lenIn > kQptMaxVariables || 3 * lenIn + nJIn > kQptMaxInequalityRows) {
        EIS_LOGE("translation window of %d frames and %d continuity rows exceeds the solve", lenIn, nJIn);
        return false;
    }
    const size_t n = static_cast<size_t>(lenIn);
    const size_t rows = static_cast<size_t>(3 * lenIn + nJIn);
    try {
        zuvi::NdimArray<double> m1(static_cast<unsigned>(n));
        // A null mData is turned into the exception the vectors throw, so one handler covers both
        // kinds of storage.
        if (m1.mData == nullptr) throw std::bad_alloc();
        for (std::vector<double>* v : {&eye, &q1, &q2, &q3, &pU, &pV}) v->assign(n * n, 0.0);
        for (std::vector<double>* v : {&qU, &qV, &rawU, &rawV, &smoU, &smoV}) v->assign(n, 0.0);
        a.assign(rows * n, 0.0);
        for (std::vector<double>* v : {&lowerU, &upperU, &lowerV, &upperV}) v->assign(rows, 0.0);
        // The setters write into a zero-filled array; their entries are copied out.
        void (*setters[3])(zuvi::NdimArray<double>&, int) = {SetQ1Lub, SetQ2Lub, SetQ3Lub};
        std::vector<double>* targets[3] = {&q1, &q2, &q3};
        for (int k = 0; k < 3; ++k) {
            m1.fill(0.0);
            setters[k](m1, lenIn);
            for (size_t i = 0; i < n * n; ++i) (*targets[k])[i] = m1.mData[i];
        }
        for (size_t i = 0; i < n; ++i) eye[i * n + i] = 1.0;
    } catch (const std::bad_alloc&) {
        EIS_LOGE("malloc failed");
        len = 0;
        return false;
    }
    if (!buffers.Allocate()) {
        EIS_LOGE("malloc failed");
        len = 0;
        return false;
    }
    // Without a workspace every solve sets up its own, which still works.
    if (!buffers.ReserveWorkspace(lenIn, static_cast<long long>(rows))) {
        EIS_LOGW("translation solve keeps no workspace; every solve sets up its own");
    }
    len = lenIn;
    nJ = nJIn;
    return true;
}

void QptTranslationWork::AssembleP(std::vector<double>& p, float w0, float w1, float w2, float w3) const {
    const double d0 = static_cast<double>(w0);
    const double d1 = static_cast<double>(w1);
    const double d2 = static_cast<double>(w2);
    const double d3 = static_cast<double>(w3);
    const size_t count = static_cast<size_t>(len) * static_cast<size_t>(len);
    // p must already hold len * len values. With w0 = 1 and the other weights 0 its diagonal
    // becomes 2.
    for (size_t i = 0; i < count; ++i) {
        double sum = eye[i] * d0;
        sum = sum + q1[i] * d1;
        sum = sum + q2[i] * d2;
        sum = sum + q3[i] * d3;
        p[i] = sum * 2.0;
    }
}

}  // namespace qpt
