// Storage of the per-axis translation programs of one stream, made once and reused by every frame's solve.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPTTRANSLATIONWORK_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_QPTTRANSLATIONWORK_H

#include <memory>
#include <new>
#include <vector>

#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/qpt.h"

namespace qpt {

// Dense program data of a window of len frames: the penalty matrices I, Q1, Q2, Q3 (len x len, built once), the
// two axes' P and q, the shared constraint rows (2 len bound rows, then at most nJ + len equality rows) with each
// axis's limits, and the solve buffers with a workspace of that size.
struct QptTranslationWork {
    // Builds everything for a window of len frames and nJ continuity rows; nothing when it already has that size.
    // False when the storage cannot be had.
    bool Prepare(int len, int nJ);
    // P = 2 (((w0 I + w1 Q1) + w2 Q2) + w3 Q3), elementwise in this order, as BuildDisrectizedMatrixLub and a
    // doubling give it.
    void AssembleP(std::vector<double>& p, float w0, float w1, float w2, float w3) const;
    int MaxRows() const { return 3 * len + nJ; }

    int len = 0;
    int nJ = 0;
    QptSolveBuffers buffers;
    std::vector<double> eye, q1, q2, q3;
    std::vector<double> pU, pV, qU, qV;
    std::vector<double> rawU, rawV, smoU, smoV;
    std::vector<double> a;  // MaxRows() x len, row-major
    std::vector<double> lowerU, upperU, lowerV, upperV;
    // This frame's and the previous frame's curve parameters while they are built; their rows are reused.
    HandheldCurveQptParam curveCur;
    HandheldCurveQptParam curveLast;
};

// The stream's storage when there is one, else storage made into own for the call; nullptr when that cannot be had.
inline QptTranslationWork* StreamOrOwnWork(QptTranslationWork* stream, std::unique_ptr<QptTranslationWork>& own) {
    if (stream != nullptr) return stream;
    own.reset(new (std::nothrow) QptTranslationWork());
    return own.get();
}

}  // namespace qpt

#endif
