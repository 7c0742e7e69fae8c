// Rotation-path program assembly, the pass-through 3.0 step and the rotation-path solver driver.
#include "core/eis/camera_path/source/RotationPathAssembly.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/STBHeader.h"
#include "core/StbTiming.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/EisUtils.h"
#include "core/eis/camera_path/numerical/stack.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "core/eis/camera_path/source/CropCorners.h"
#include "core/eis/camera_path/source/RotationPathQp.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"
#include "solver/osqp.h"

// Assembles the quadratic program of a rotation path over a frame window and, separately, solves
// such a program with OSQP. EisPathFit runs the assembly without its matrices, for the weights and
// corner entries, takes its answer from the smo20 windows and then slides the histories for the
// next window. OsqpRun takes a fully assembled program, converts it into the handle's sparse
// buffers and falls back to the unsolved rotations when no usable solution comes out. Program
// vectors hold the axes one after the other, so frame i of axis a sits at a * n + i.
static_assert(sizeof(c_int) == sizeof(int64_t), "the handle's index buffers serve as the solver's integers");

namespace {

// Crop ratio at or below which the corner rows bound the centre rotation: the single-precision 0.04.
constexpr double kSmallCropRatio = static_cast<double>(0.04f);
// Large enough in size to act as no lower limit, which makes a corner row one-sided: G x <= h.
constexpr double kLowerBound = -1e15;
constexpr int32_t kRowsPerFrame = kCornerRowsPerFrame;

// The window is the kept history followed by the new frames. inputFrameNum is not checked here, so
// callers test the result before they use it as a size or an index.
int32_t WindowLength(const EisPathHandleInfoTag* h) { return h->inputFrameNum + kPathHistoryFrames; }

template <typename T>
bool HoldsWindow(const zuvi::NdimArray<T>& a, int32_t n) {
    // The unsigned size is widened to a signed 64-bit value, so the comparison with the signed n
    // does not wrap. Extra entries behind the window are accepted.
    return a.mData != nullptr && static_cast<int64_t>(a.mSize) >= n;
}

// Value e of triple k of lastSmo30Rot; 0 for an entry the list does not hold.
double LastSmo30(const EisPathHandleInfoTag* h, size_t k, size_t a) {
    return k < h->lastSmo30Rot.size() && a < h->lastSmo30Rot[k].size() ? h->lastSmo30Rot[k][a] : 0.0;
}

void LogCopyFailure(errno_t ret, size_t dst, size_t src) {
    EIS_LOGE("%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__, ret,
             static_cast<unsigned long>(dst), static_cast<unsigned long>(src));
}

// Compressed-matrix headers and workspace of one solve, released on every path.
struct SolveHandles {
    // Only the two header structs are owned here. The value and index arrays they point to are the
    // handle's buffers and must not be freed with them.
    csc* p = nullptr;
    csc* a = nullptr;
    OSQPWorkspace* work = nullptr;
    ~SolveHandles() {
        // An early return can leave some of these null. free takes a null pointer, and
        // osqp_cleanup does nothing for a null workspace.
        osqp_cleanup(work);
        std::free(p);
        std::free(a);
    }
};

bool IsUsableStatus(c_int status) {
    // Solved, solved inaccurately and the iteration limit carry an iterate; the inaccurate infeasibility
    // statuses (3, 4) and every status from -3 down do not.
    return status == OSQP_SOLVED || status == OSQP_SOLVED_INACCURATE || status == OSQP_MAX_ITER_REACHED;
}

// R[axis nB ..] = rotCur of the axis, bounded by the room left in R.
void FillFromRotCur(zuvi::NdimArray<double>& r, int32_t nB, zuvi::NdimArray<double>* rotCur[3]) {
    // This is the fallback answer of OsqpRun. A source longer than nB is cut so that it does not
    // run into the next axis, and slots a shorter one does not reach keep what r held, which is 0
    // in OsqpRun. With nB = 36 and 30 source values, slots 0 to 29 of the axis are written.
    for (int a = 0; a < 3; ++a) {
        const zuvi::NdimArray<double>& src = *rotCur[a];
        uint32_t count = src.mData == nullptr ? 0u : src.mSize;
        uint32_t room = static_cast<uint32_t>(nB);
        for (uint32_t k = 0; k < count && k < room; ++k) {
            r.mData[a * nB + k] = src.mData[k];
        }
    }
}

// Turns a row-major dense matrix into compressed columns and returns the number of stored entries.
// For the rows (4, 1) and (1, 2) with upperOnly, the values are 4, 1, 2, the row indices 0, 0, 1
// and the column starts 0, 1, 3. colStart needs cols + 1 slots. The room in values and rowIndex is
// not checked here, so the caller has to size them, as OsqpRun does through CountStored.
int64_t Convert(int64_t rows, int64_t cols, const double* dense, double* values, int64_t* rowIndex, int64_t* colStart,
                bool upperOnly) {
    if (colStart == nullptr) {
        return 0;
    }
    colStart[0] = 0;
    if (cols <= 0) {
        return 0;
    }
    int64_t count = 0;
    for (int64_t c = 0; c < cols; ++c) {
        // A matrix without rows or storage still gets its column starts, all 0, which describes
        // empty columns.
        if (rows > 0 && dense != nullptr) {
            for (int64_t r = 0; r < rows; ++r) {
                // Rows ascend within a column, so the first one below the diagonal ends the
                // column.
                if (upperOnly && r > c) {
                    break;
                }
                double v = dense[r * cols + c];
                // A NaN is stored like a nonzero value. CountStored uses the same test, and the
                // two must stay alike, or the entry count given to the solver would not match the
                // arrays.
                if (v != 0.0 || std::isnan(v)) {
                    values[count] = v;
                    rowIndex[count] = r;
                    ++count;
                }
            }
        }
        colStart[c + 1] = count;
    }
    return count;
}

// Counts the entries Convert would write, so that their number can be held against the buffers
// beforehand. It walks by rows where Convert walks by columns, which does not change the count:
// the rows (4, 1) and (1, 2) give 3 with upperOnly and 4 without.
int64_t CountStored(const double* dense, int64_t rows, int64_t cols, bool upperOnly) {
    int64_t count = 0;
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = upperOnly ? r : 0; c < cols; ++c) {
            double v = dense[r * cols + c];
            count += (v != 0.0 || std::isnan(v)) ? 1 : 0;
        }
    }
    return count;
}

// P = 2 ((b0 w0 + b1 w1) + b2 w2) elementwise, in the order of the array operations it replaces, without their
// temporaries; false (P untouched) unless the three blocks hold storage of one shape.
bool CombineBlocks(const zuvi::NdimArray<double> (&b)[3], const double* w, zuvi::NdimArray<double>& p) {
    const zuvi::Shape shape = b[0].mShape;
    for (const auto& block : b) {
        if (block.mData == nullptr || block.mSize == 0 || block.mShape.rows != shape.rows ||
            block.mShape.cols != shape.cols || block.mSize != b[0].mSize) {
            return false;
        }
    }
    zuvi::zerosInPlace(p, shape.rows, shape.cols);
    if (p.mData == nullptr || p.mSize != b[0].mSize) return false;
    for (uint32_t i = 0; i < p.mSize; ++i) {
        const double t0 = b[0].mData[i] * w[0];
        const double t1 = b[1].mData[i] * w[1];
        const double t2 = b[2].mData[i] * w[2];
        // OSQP minimises half of x'Px plus q'x, and the factor 2 cancels that half. Regrouping the
        // sum could change the last bits against the array operations used as fallback in
        // AssembleRotationPathProgram, which add in this order.
        p.mData[i] = ((t0 + t1) + t2) * 2.0;
    }
    return true;
}

// The linear term's windows as StackLinearTerm takes them: rows with storage.
bool CentreWindowsAreRows(const EisPathHandleInfoTag& h) {
    // A column of 36 values, shaped 36 x 1, is refused although it holds the same data, because
    // stacking along the row needs 1 x n. The same test decides whether the assembly may skip its
    // matrices.
    const zuvi::NdimArray<double>* axes[3] = {&h.inputCetRotX, &h.inputCetRotY, &h.inputCetRotZ};
    for (const auto* a : axes) {
        if (a->mData == nullptr || a->mShape.rows != 1u || a->mSize != a->mShape.cols || a->mSize == 0) return false;
    }
    return true;
}

// q = [x w0 (-2 qr0), y w1 (-2 qr1), z w2 (-2 qr2)] of the window's centre rotations (each 1 x n, stacked along
// the row), each product in the order of the array operations it replaces; false (q untouched) unless the three
// are rows with storage.
bool StackLinearTerm(const EisPathHandleInfoTag& h, const double* w, const float* qr, zuvi::NdimArray<double>& q) {
    if (!CentreWindowsAreRows(h)) return false;
    const zuvi::NdimArray<double>* axes[3] = {&h.inputCetRotX, &h.inputCetRotY, &h.inputCetRotZ};
    uint64_t cols = 0;
    for (const auto* a : axes) cols += a->mSize;
    // The three 32-bit sizes are summed in 64 bits, so a total too large for the unsigned column
    // count is seen here instead of wrapping.
    if (cols > UINT32_MAX) return false;
    zuvi::zerosInPlace(q, 1u, static_cast<unsigned>(cols));
    if (q.mData == nullptr || q.mSize != cols) return false;
    uint32_t k = 0;
    for (int a = 0; a < 3; ++a) {
        // Expanding w qr (x - c)^2 gives the linear coefficient -2 w qr c. With c = 0.5, w = 1 and
        // qr = 2 the entry is 0.5 * 1 * -4 = -2.
        const double scale = -2.0 * static_cast<double>(qr[a]);
        for (uint32_t i = 0; i < axes[a]->mSize; ++i) {
            const double weighted = axes[a]->mData[i] * w[a];
            q.mData[k++] = weighted * scale;
        }
    }
    return true;
}

}  // namespace

int32_t SolvingBoundaryCoeffe(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>& G, zuvi::NdimArray<double>& h,
                              int32_t isOrcEnable) {
    // Scratch for one frame's corner rows, made for this call. A caller that runs every frame can
    // pass its own pair to the longer overload and save the two allocations.
    zuvi::NdimArray<double> gc(static_cast<unsigned>(kRowsPerFrame), 3u);
    zuvi::NdimArray<double> hc(static_cast<unsigned>(kRowsPerFrame), 1u);
    return SolvingBoundaryCoeffe(handle, G, h, isOrcEnable, gc, hc);
}

namespace {

// Forms the key under which a frame's corner entry is kept. CornersOfFrame compares keys byte by
// byte, so a further input of GetCornersAfterOrc has to be added here too, or a kept entry would
// be reused after that input changed.
RotationPathProgram::CornerInputs CornerInputsOf(const ImgInfoTag& info, const OISDataSt& first, int32_t isOrcEnable) {
    RotationPathProgram::CornerInputs in;
    in.values[0] = info.focalLength;
    in.values[1] = first.ox;
    in.values[2] = first.oy;
    in.values[3] = first.theta;
    const int32_t ints[20] = {info.inW,      info.inH,         info.outW,      info.outH,          info.outX,
                              info.outY,     info.padCutW,     info.padCutH,   info.isTwiceCropOn, info.roiX,
                              info.roiY,     info.roiW,        info.roiH,      info.padLeft3d,     info.padRight3d,
                              info.padTop3d, info.padBottom3d, info.extraPadW, info.extraPadH,     isOrcEnable};
    // Copies 20 integers, 80 bytes: 19 image fields and the isOrcEnable flag. The order has no
    // meaning beyond being the same for each key.
    std::memcpy(in.ints, ints, sizeof(ints));
    return in;
}

// The corner entry of window frame i: the last step's entry of the same inputs (its frame i + 1), when forming it
// wrote no error line and no debug line is asked for now; else formed, and kept for the next step.
void CornersOfFrame(RotationPathProgram& program, int32_t i, const ImgInfoTag& info, const OISDataSt& first,
                    int32_t isOrcEnable, ConnerParamTag& corners) {
    // Frames must be visited in ascending order. Frame 3 reads record 4 of the last step and then
    // overwrites record 3; going downwards, record 4 would already belong to this step when frame
    // 3 looks at it.
    const RotationPathProgram::CornerInputs in = CornerInputsOf(info, first, isOrcEnable);
    const int32_t from = i + 1;
    bool clean = false;
    if (g_switch[SWITCH_GENERAL] == 0 && from < kPathCornerRecords && program.cornerHeld[from] &&
        std::memcmp(&program.cornerInputs[from], &in, sizeof(in)) == 0) {
        corners = program.cornerKept[from];
        clean = true;
    } else {
        clean = GetCornersAfterOrc(info, first, corners, isOrcEnable);
    }
    // Frames past the last record are still formed, just not kept.
    if (i < kPathCornerRecords) {
        program.cornerInputs[i] = in;
        program.cornerKept[i] = corners;
        // An entry whose forming wrote an error line is marked as not held, so the next step forms
        // it again and the line appears again.
        program.cornerHeld[i] = clean;
    }
}

// SolvingBoundaryCoeffe, or with G and h null the window frames' corner entries alone: the same checks, lines and
// answers, no rows formed. (Both forms carry the name their lines are written under.)
int32_t SolvingBoundaryCoeffe(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>* G, zuvi::NdimArray<double>* h,
                              int32_t isOrcEnable, zuvi::NdimArray<double>& gc, zuvi::NdimArray<double>& hc) {
    if (handle == nullptr) {
        EIS_LOGE("SolvingBoundaryCoeffe fail. handle is nullptr");
        return -1;
    }
    const int32_t n = WindowLength(handle);
    // The loop below indexes cornerParams by frame, so the list must hold at least one record per
    // window frame.
    if (n < 1 || static_cast<int32_t>(handle->cornerParams.size()) < n) {
        EIS_LOGE("SolvingBoundaryCoeffe fail. window of %d frames, %d corner records", n,
                 static_cast<int32_t>(handle->cornerParams.size()));
        return -1;
    }
    EisPathHandleInfoTag& H = *handle;
    ImagSizeListTag& s = H.imagSizeList;
    // These two lists cover the arrays the frame loop reads through mData without a bounds check.
    // An array newly read in the loop has to be added here as well. The check runs before G and h
    // are resized, so a missing input leaves them as they were.
    const zuvi::NdimArray<double>* doubles[] = {
        &H.inputCetRotX, &H.inputCetRotY, &H.inputCetRotZ,   &H.topRotX,     &H.topRotY,    &H.topRotZ,
        &H.bottomRotX,   &H.bottomRotY,   &H.bottomRotZ,     &H.topOisX,     &H.topOisY,    &H.topOisAngle,
        &H.bottomOisX,   &H.bottomOisY,   &H.bottomOisAngle, &s.focalLength, &s.cropRatioH, &s.cropRatioW};
    const zuvi::NdimArray<int32_t>* ints[] = {
        &s.inW,        &s.inH,           &s.outW,        &s.outH,      &s.outX,     &s.outY, &s.padCutW,
        &s.padCutH,    &s.isTwiceCropOn, &s.roiX,        &s.roiY,      &s.roiW,     &s.roiH, &s.padLeft3d,
        &s.padRight3d, &s.padTop3d,      &s.padBottom3d, &s.extraPadW, &s.extraPadH};
    for (const auto* a : doubles) {
        if (!HoldsWindow(*a, n)) {
            EIS_LOGE("get data fail. Array is null. ");
            return -1;
        }
    }
    for (const auto* a : ints) {
        if (!HoldsWindow(*a, n)) {
            EIS_LOGE("get data fail. Array is null. ");
            return -1;
        }
    }
    // Both outputs are needed for rows to be formed; one alone counts as none.
    const bool rows = G != nullptr && h != nullptr;
    const unsigned cols = static_cast<unsigned>(3 * n);
    if (rows) {
        zuvi::zerosInPlace(*G, static_cast<unsigned>(kRowsPerFrame * n), cols);
        zuvi::zerosInPlace(*h, 1u, static_cast<unsigned>(kRowsPerFrame * n));
        if (G->mData == nullptr || h->mData == nullptr) {
            EIS_LOGE("SolvingBoundaryCoeffe fail. ret=%d", -1);
            return -1;
        }
    }
    // zerosInPlace cleared G and h: every entry the corner rows do not write stays 0.
    for (int32_t i = 0; i < n; ++i) {
        EIS_LOGD(SWITCH_GENERAL,
                 "eisHandle->periodId[%d], frame[%d/%d], roi[%d, %d, %d, %d], cropRatioH_W[%f, %f],inWH[%dx%d], "
                 "outWH[%dx%d], isTwiceCropOn[%d]",
                 H.periodId, i, n, s.roiX.mData[i], s.roiY.mData[i], s.roiW.mData[i], s.roiH.mData[i],
                 s.cropRatioH.mData[i], s.cropRatioW.mData[i], s.inW.mData[i], s.inH.mData[i], s.outW.mData[i],
                 s.outH.mData[i], s.isTwiceCropOn.mData[i]);
        ImgInfoTag info{s.focalLength.mData[i], s.inW.mData[i],           s.inH.mData[i],       s.outW.mData[i],
                        s.outH.mData[i],        s.outX.mData[i],          s.outY.mData[i],      s.padCutW.mData[i],
                        s.padCutH.mData[i],     s.isTwiceCropOn.mData[i], s.roiX.mData[i],      s.roiY.mData[i],
                        s.roiW.mData[i],        s.roiH.mData[i],          s.padLeft3d.mData[i], s.padRight3d.mData[i],
                        s.padTop3d.mData[i],    s.padBottom3d.mData[i],   s.extraPadW.mData[i], s.extraPadH.mData[i]};
        OISDataSt top{H.topOisX.mData[i], H.topOisY.mData[i], H.topOisAngle.mData[i]};
        OISDataSt bottom{H.bottomOisX.mData[i], H.bottomOisY.mData[i], H.bottomOisAngle.mData[i]};
        int32_t boxMode = H.superEisCornerMode != 0 ? 2 : 0;
        // The branch with rows neither reads nor refreshes the kept corner entries. That does no
        // harm to a later call without rows, since it compares the inputs before it reuses an
        // entry.
        if (rows) {
            GetBoundaryCoeffsForCorners(info, top, bottom, s.cropRatioH.mData[i], s.cropRatioW.mData[i],
                                        H.cornerParams[static_cast<size_t>(i)], gc, hc, boxMode, isOrcEnable);
        } else {
            CornersOfFrame(H.pathProgram, i, info, top, isOrcEnable, H.cornerParams[static_cast<size_t>(i)]);
        }
        if (boxMode == 2) {
            EIS_LOGD(SWITCH_GENERAL, "GetBoundaryCoeffsForCorners_for_Super_EIS");
        }
        if (!rows) continue;
        // Checked after the call that fills them, because the loop below reads gc as kRowsPerFrame
        // rows of 3 values and hc as one value per row through plain pointers.
        if (gc.mData == nullptr || hc.mData == nullptr || gc.mShape.rows != static_cast<uint32_t>(kRowsPerFrame) ||
            gc.mShape.cols != 3u || hc.mSize != static_cast<uint32_t>(kRowsPerFrame)) {
            EIS_LOGE("SolvingBoundaryCoeffe fail. ret=%d", -1);
            return -1;
        }
        double centre[3] = {H.inputCetRotX.mData[i], H.inputCetRotY.mData[i], H.inputCetRotZ.mData[i]};
        double top3[3] = {H.topRotX.mData[i], H.topRotY.mData[i], H.topRotZ.mData[i]};
        double bottom3[3] = {H.bottomRotX.mData[i], H.bottomRotY.mData[i], H.bottomRotZ.mData[i]};
        // One small ratio, in height or width, is enough to put all rows of the frame on the
        // centre rotation.
        bool small = s.cropRatioH.mData[i] <= kSmallCropRatio || s.cropRatioW.mData[i] <= kSmallCropRatio;
        for (int32_t r = 0; r < kRowsPerFrame; ++r) {
            // Picks the rotation the row is measured from: rows 0 to 7 take the top one, rows 8 to
            // 15 the bottom one and later rows the centre. Row 12 uses bottom3 at a crop ratio of
            // 0.1 in both directions, but centre at 0.03.
            const double* v = r < 16 && !small ? (r < 8 ? top3 : bottom3) : centre;
            const double* row = gc.mData + r * 3;
            double dot = 0.0;
            for (int a = 0; a < 3; ++a) {
                dot += row[a] * v[a];
                // A row touches just the three columns of its own frame, one per axis. With n =
                // 36, frame 2 and axis 1 the column is 1 * 36 + 2 = 38.
                G->mData[static_cast<size_t>(kRowsPerFrame * i + r) * cols + static_cast<size_t>(a * n + i)] = row[a];
            }
            // A limit on the distance from v, row (x - v) <= hc, becomes row x <= hc + row v, so
            // that x can be the absolute rotation. For the row (1, 0, 0), v = (0.2, 0, 0) and hc =
            // 0.1 the limit is 0.3.
            h->mData[kRowsPerFrame * i + r] = hc.mData[r] + dot;
        }
    }
    return 0;
}

// AssembleRotationPathProgram; with matrices false only what the step leaves for the other steps (the weights,
// weightModeCopy, the axis weights and the window frames' corner entries) with the same lines and answers: the
// cost, corner rows and equalities, which nothing reads, are not formed. Windows the kept storage cannot take as
// rows go the full way, with its array operations' lines.
int32_t AssembleRotationPathProgram(_stb_header_t* stb, EisPathHandleInfoTag* handle, RotationPathProgram& program,
                                    bool matrices) {
    if (stb == nullptr || handle == nullptr) {
        EIS_LOGE("stb or handle is nullptr");
        return -1;
    }
    StbClock clock;
    EisPathHandleInfoTag& H = *handle;
    const int32_t n = WindowLength(handle);
    if (!matrices && (n < 1 || !CentreWindowsAreRows(H))) matrices = true;
    // Has to run ahead of everything below, since the blocks, the axis weights and the linear term
    // are formed from curQprWeights.
    PrepareQprParam(stb, handle, false);
    const QprWeightsTag& w = H.curQprWeights;
    EIS_LOGD(SWITCH_GENERAL, "eisHandle->inputFrameNum %d", H.inputFrameNum);
    EIS_LOGD(SWITCH_GENERAL, "qr:(%f,%f,%f),wf:%d,wq1:%f,wq2:%f,wq3:%f,wq4:%f", w.qrX, w.qrY, w.qrZ, w.wf, w.wq1, w.wq2,
             w.wq3, w.wq4);
    for (size_t k = 0; k < H.lastSmo30Rot.size(); ++k) {
        EIS_LOGD(SWITCH_GENERAL, "k:%d,lastSmo30Rot:(%f,%f,%f)", static_cast<int>(k), LastSmo30(handle, k, 0),
                 LastSmo30(handle, k, 1), LastSmo30(handle, k, 2));
    }
    const float qr[3] = {w.qrX, w.qrY, w.qrZ};
    zuvi::NdimArray<double>(&blocks)[3] = program.blocks;
    for (int a = 0; a < 3 && matrices; ++a) {
        // The weights stay from frame to frame: a block formed from the same bits is the block held.
        RotationPathProgram::BlockInputs in{};
        // The key is compared by its bytes, so 0.0 and -0.0 count as different weights and just
        // cause a rebuild.
        in.qr = qr[a];
        in.wq[0] = w.wq1;
        in.wq[1] = w.wq2;
        in.wq[2] = w.wq3;
        in.wq[3] = w.wq4;
        in.n = n;
        if (program.blockHeld[a] && std::memcmp(&program.blockInputs[a], &in, sizeof(in)) == 0) continue;
        // Cleared before the build, because a build that fails may leave the block changed while
        // the old key still vouches for it.
        program.blockHeld[a] = false;
        if (BuildDisrectizedMatrixInto(qr[a], w.wq1, w.wq2, w.wq3, w.wq4, n, a, program.penalty, blocks[a])) {
            program.blockInputs[a] = in;
            program.blockHeld[a] = true;
        } else {
            // A block made this way is not marked as held, so the next full assembly tries the
            // in-place build again.
            blocks[a] = BuildDisrectizedMatrix(qr[a], w.wq1, w.wq2, w.wq3, w.wq4, n, H.periodId, a);
        }
    }
    H.weightModeCopy = w.wf;
    double* aw = program.axisWeight;
    // The program lives on between frames, so the weights are reset and do not start from the last
    // frame's values.
    aw[0] = aw[1] = aw[2] = 0.0;
    DetermineWeights(H.inputCetRotX, H.inputCetRotY, H.inputCetRotZ, aw[0], aw[1], aw[2], w.wf);
    EIS_LOGD(SWITCH_GENERAL, "after weights qr:(%f,%f,%f),wf:%d,wq1:%f,wq2:%f,wq3:%f,wq4:%f", w.qrX, w.qrY, w.qrZ, w.wf,
             w.wq1, w.wq2, w.wq3, w.wq4);
    if (matrices && !CombineBlocks(blocks, aw, program.P)) {
        // The same sum through array operations, for blocks whose shapes or storage CombineBlocks
        // does not take. The linear term below has its fallback for the same reason.
        program.P = blocks[0].multi(aw[0]).add(blocks[1].multi(aw[1])).add(blocks[2].multi(aw[2])).multi(2.0);
    }
    if (matrices && !StackLinearTerm(H, aw, qr, program.q)) {
        program.q = zuvi::hstack({H.inputCetRotX.multi(aw[0]).multi(-2.0 * static_cast<double>(qr[0])),
                                  H.inputCetRotY.multi(aw[1]).multi(-2.0 * static_cast<double>(qr[1])),
                                  H.inputCetRotZ.multi(aw[2]).multi(-2.0 * static_cast<double>(qr[2]))});
    }
    // Null outputs ask for the corner entries alone. cornerA and cornerB are the kept scratch for
    // one frame's rows.
    if (SolvingBoundaryCoeffe(handle, matrices ? &program.G : nullptr, matrices ? &program.h : nullptr,
                              stb->isOrcEnable, program.cornerA, program.cornerB) != 0) {
        return -1;
    }
    STB_PATH_TIME_LINE("___SolvingBoundaryCoeffe____", clock);
    // Here P, q, G, h, AA and bb still hold what an earlier full assembly left, if there was one.
    // After a call without matrices the program must not be handed to OsqpRun.
    if (!matrices) return 0;
    const unsigned cols = static_cast<unsigned>(3 * n);
    zuvi::zerosInPlace(program.AA, 6u, cols);
    // In period 0 there is no earlier path to join. The six rows stay all zero with zero
    // right-hand sides, which holds for any x and constrains nothing.
    if (H.periodId == 0) {
        zuvi::zerosInPlace(program.bb, 6u, 1u);
    } else {
        zuvi::zerosInPlace(program.bb, 1u, 6u);
        if (program.AA.mData != nullptr && program.bb.mData != nullptr) {
            for (int a = 0; a < 3; ++a) {
                for (int e = 0; e < 2; ++e) {
                    int row = 2 * a + e;
                    // Pins window frames 4 and 5 of each axis to the two kept results, so the new
                    // path continues the old one. With n = 36, axis 1 and e = 0 this is row 2,
                    // column 40. The window needs at least 6 frames, or the column would fall into
                    // the next axis.
                    program.AA.mData[static_cast<size_t>(row) * cols + static_cast<size_t>(a * n + 4 + e)] = 1.0;
                    // The list is indexed by step first and axis second: e = 0 is the older
                    // triple, e = 1 the newer. A missing entry pins the frame to 0.
                    program.bb.mData[row] = LastSmo30(handle, static_cast<size_t>(e), static_cast<size_t>(a));
                }
            }
        }
    }
    return 0;
}

}  // namespace

int32_t SolvingBoundaryCoeffe(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>& G, zuvi::NdimArray<double>& h,
                              int32_t isOrcEnable, zuvi::NdimArray<double>& gc, zuvi::NdimArray<double>& hc) {
    // Passing both addresses means this form always asks for the rows.
    return SolvingBoundaryCoeffe(handle, &G, &h, isOrcEnable, gc, hc);
}

int32_t AssembleRotationPathProgram(_stb_header_t* stb, EisPathHandleInfoTag* handle, RotationPathProgram& program) {
    return AssembleRotationPathProgram(stb, handle, program, true);
}

// Hands on the smo20 rotation of the first new frame as the step's result and the new frames'
// values as records, then moves the handle on by one frame. The assembly comes first because it
// still needs this window's inputs. A false start, such as a null argument or a short window,
// returns -1 before the outputs are written.
int32_t EisPathFit(_stb_header_t* stb, EisPathHandleInfoTag* handle, double* smoothedCenterRot, bool /*unused*/,
                   double (*smoothedNewRot)[kPathRecordSlots]) {
    if (stb == nullptr || handle == nullptr || smoothedCenterRot == nullptr || smoothedNewRot == nullptr) {
        EIS_LOGE("EisPathFit fail. stb, handle or output is nullptr");
        return -1;
    }
    EisPathHandleInfoTag& H = *handle;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,eisHandle->periodId %d", stb->k, H.periodId);
    const int32_t n = WindowLength(handle);
    zuvi::NdimArray<double>* smo[3] = {&H.smo20CetRotX, &H.smo20CetRotY, &H.smo20CetRotZ};
    for (auto* a : smo) {
        // Index kPathFirstNewFrame is read below, so the window must be longer than that and not
        // merely present.
        if (!HoldsWindow(*a, n) || n <= kPathFirstNewFrame) {
            EIS_LOGE("get data fail. Array is null. ");
            return -1;
        }
    }
    double axisWeight[3] = {0.0, 0.0, 0.0};
    {
        // The step hands on the block smoother's rotation and leaves the program unsolved: of its assembly only
        // what other steps read is formed (weights, axis weights, corner entries), in the handle's kept storage.
        RotationPathProgram& program = H.pathProgram;
        if (AssembleRotationPathProgram(stb, handle, program, false) != 0) {
            return -1;
        }
        for (int a = 0; a < 3; ++a) axisWeight[a] = program.axisWeight[a];
    }
    for (int a = 0; a < 3; ++a) {
        smoothedCenterRot[a] = smo[a]->mData[kPathFirstNewFrame];
    }
    if (H.periodId == 0) {
        EIS_LOGD(SWITCH_GENERAL, "outData (%f, %f, %f)", smoothedCenterRot[0], smoothedCenterRot[1],
                 smoothedCenterRot[2]);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "outData[nB] (%f, %f, %f)", smoothedCenterRot[0], smoothedCenterRot[1],
                 smoothedCenterRot[2]);
    }
    // The switch is part of the loop condition, so the loop ends at once when debug lines are off.
    for (int32_t k = 0; k < n && g_switch[SWITCH_GENERAL] != 0; ++k) {
        EIS_LOGD(SWITCH_GENERAL, "k:%d,raw:(%f,%f,%f),smo:(%f,%f,%f)", k, H.inputCetRotX.at(k), H.inputCetRotY.at(k),
                 H.inputCetRotZ.at(k), smo[0]->mData[k], smo[1]->mData[k], smo[2]->mData[k]);
    }
    // Period 0 leaves the list as it is; the slide starts with the period after it.
    if (H.periodId != 0) {
        if (H.lastSmo30Rot.size() == 2 && H.lastSmo30Rot[0].size() == 3 && H.lastSmo30Rot[1].size() == 3) {
            // Slide in place: no allocation per frame.
            H.lastSmo30Rot[0].swap(H.lastSmo30Rot[1]);
            // After the swap the older triple sits in slot 1 and is overwritten: {A, B} becomes
            // {B, A} and then {B, C}.
            for (int a = 0; a < 3; ++a) {
                H.lastSmo30Rot[1][a] = smoothedCenterRot[a];
            }
        } else {
            // A list of another shape loses its oldest triple and takes the new one at its end, so
            // a list that was not empty keeps its length.
            if (!H.lastSmo30Rot.empty()) {
                H.lastSmo30Rot.erase(H.lastSmo30Rot.begin());
            }
            H.lastSmo30Rot.push_back({smoothedCenterRot[0], smoothedCenterRot[1], smoothedCenterRot[2]});
        }
    }
    if (H.inputFrameNum != 0) {
        size_t dst = sizeof(double) * kPathRecordSlots;
        // A negative count is taken as 0, since converting it to size_t would give a huge byte
        // count.
        size_t src = sizeof(double) * static_cast<size_t>(H.inputFrameNum < 0 ? 0 : H.inputFrameNum);
        for (int a = 0; a < 3; ++a) {
            // The source starts at the first new frame and runs for inputFrameNum values, which
            // stays inside the window as long as kPathFirstNewFrame is not above
            // kPathHistoryFrames. More frames than kPathRecordSlots make memcpy_s fail, and the
            // step returns -1.
            errno_t ret = memcpy_s(smoothedNewRot[a], dst, smo[a]->mData + kPathFirstNewFrame, src);
            if (ret != EOK) {
                LogCopyFailure(ret, dst, src);
                EIS_LOGE("EisPathFit fail as secury copy fail. ret=%d", ret);
                return -1;
            }
        }
    }
    // Pairs a history array of the handle with the window that refills it. The pointers refer to
    // the handle's own storage, so the table costs no copy of the data.
    struct HistoryCopy {
        double* hist;
        const zuvi::NdimArray<double>* window;
    } histories[] = {{H.inputCetRotXHist, &H.inputCetRotX},
                     {H.inputCetRotYHist, &H.inputCetRotY},
                     {H.inputCetRotZHist, &H.inputCetRotZ},
                     {H.smo20CetRotXHist, &H.smo20CetRotX},
                     {H.smo20CetRotYHist, &H.smo20CetRotY},
                     {H.smo20CetRotZHist, &H.smo20CetRotZ},
                     {H.refRotXHist, &H.refRotX},
                     {H.refRotYHist, &H.refRotY},
                     {H.refRotZHist, &H.refRotZ}};
    for (const HistoryCopy& c : histories) {
        size_t bytes = sizeof(double) * kPathHistoryFrames;
        // The copy starts at entry 1, so the window needs one value more than the history holds. A
        // shorter window is reported with ERANGE in the same lines as a failed copy.
        if (!HoldsWindow(*c.window, kPathHistoryFrames + 1)) {
            LogCopyFailure(ERANGE, bytes, bytes);
            EIS_LOGE("EisPathFit fail as secury copy fail. ret=%d", ERANGE);
            return -1;
        }
        // Dropping entry 0 moves the history on by one frame: window entry 1 lands in slot 0 and
        // entry kPathHistoryFrames in the last slot.
        errno_t ret = memcpy_s(c.hist, bytes, c.window->mData + 1, bytes);
        if (ret != EOK) {
            LogCopyFailure(ret, bytes, bytes);
            EIS_LOGE("EisPathFit fail as secury copy fail. ret=%d", ret);
            return -1;
        }
    }
    constexpr int i6 = kPathFirstNewFrame;
    // Reads the window value at the first new frame for the curve record, narrowed to float. A
    // window too short for it gives 0 instead of a read past its end.
    auto at6 = [](const zuvi::NdimArray<double>& w) {
        return HoldsWindow(w, i6 + 1) ? static_cast<float>(w.mData[i6]) : 0.0f;
    };
    save_qpr_curve(stb, handle, at6(H.inputCetRotX), at6(H.inputCetRotY), at6(H.inputCetRotZ), at6(H.refRotX),
                   at6(H.refRotY), at6(H.refRotZ), at6(H.smo20CetRotX), at6(H.smo20CetRotY), at6(H.smo20CetRotZ),
                   smoothedCenterRot[0], smoothedCenterRot[1], smoothedCenterRot[2], axisWeight[0], axisWeight[1],
                   axisWeight[2]);
    return 0;
}

// Minimises half of x'Px plus q'x under G x <= h and, when j is not 0, AA x = bb. Apart from a
// null handle or a failed result allocation, a path without a usable iterate returns the rotCur
// values. osqpStatus is written just when a solve has run, so an early fallback leaves the earlier
// status. j also steers the warm start: from 1 on the result is stored, from 2 on it is used.
zuvi::NdimArray<double> OsqpRun(EisPathHandleInfoTag* handle, zuvi::NdimArray<double>& P, zuvi::NdimArray<double>& q,
                                zuvi::NdimArray<double>& G, zuvi::NdimArray<double>& h, zuvi::NdimArray<double>* AA,
                                zuvi::NdimArray<double>* bb, int32_t j, zuvi::NdimArray<double>& rotCurX,
                                zuvi::NdimArray<double>& rotCurY, zuvi::NdimArray<double>& rotCurZ,
                                int32_t& copyResult) {
    if (handle == nullptr) {
        EIS_LOGE("osqp run fail. handle is nullptr");
        return zuvi::NdimArray<double>(0u);
    }
    StbClock clock;
    EisPathHandleInfoTag& H = *handle;
    const int32_t n = WindowLength(handle);
    // Held to 6 to 150 frames, which fixes the result's size. A window of 200 frames gives nB =
    // 150 and 450 variables, so a G with 600 columns is refused below.
    const int32_t nB = static_cast<int32_t>(ClipValue(static_cast<float>(n), 6.0f, 150.0f));
    zuvi::NdimArray<double> result = zuvi::zeros(1u, static_cast<unsigned>(3 * nB));
    zuvi::NdimArray<double>* rotCur[3] = {&rotCurX, &rotCurY, &rotCurZ};
    if (result.mData == nullptr) {
        EIS_LOGE("osqp run fail. result allocation");
        return result;
    }
    const bool withEq = j != 0;
    const int64_t nv = G.mShape.cols;
    const int64_t gRows = G.mShape.rows;
    // AA is not yet checked at this point, so a null one counts as no rows here and is refused a
    // few lines further down.
    const int64_t eqRows = withEq && AA != nullptr ? AA->mShape.rows : 0;
    const int64_t m = gRows + eqRows;
    // Refuse what the handle's buffers cannot hold, before anything is converted.
    bool fits = H.P_x != nullptr && H.P_i != nullptr && H.P_p != nullptr && H.A_x != nullptr && H.A_i != nullptr &&
                H.A_p != nullptr && P.mData != nullptr && q.mData != nullptr && G.mData != nullptr &&
                h.mData != nullptr && nv == 3 * nB && nv <= kPathMaxVariables && m <= kPathMaxRows &&
                P.mShape.rows == nv && P.mShape.cols == nv && q.mSize == nv && h.mSize == gRows;
    if (fits && withEq) {
        fits = AA != nullptr && bb != nullptr && AA->mData != nullptr && bb->mData != nullptr &&
               AA->mShape.cols == nv && bb->mSize == AA->mShape.rows;
    }
    // Counting reads the matrices, so it waits until shapes and pointers have passed. For P only
    // the upper triangle counts, as that is what gets stored.
    int64_t nnzP = fits ? CountStored(P.mData, nv, nv, true) : 0;
    int64_t nnzA =
        fits ? CountStored(G.mData, gRows, nv, false) + (withEq ? CountStored(AA->mData, eqRows, nv, false) : 0) : 0;
    // This is the last check before Convert, which writes into the handle's fixed buffers without
    // looking at their size.
    if (!fits || nnzP > kPathCostEntries || nnzA > kPathConstraintEntries) {
        EIS_LOGE(
            "osqp run refused: %lld variables, %lld rows, nnzP %lld, nnzA %lld beyond the handle's buffers or "
            "shapes that do not fit; return rot_cur instead.",
            static_cast<long long>(nv), static_cast<long long>(m), static_cast<long long>(nnzP),
            static_cast<long long>(nnzA));
        FillFromRotCur(result, nB, rotCur);
        return result;
    }
    if (withEq) {
        EIS_LOGD(SWITCH_GENERAL,
                 "\n\n j:%d, m====%llu, n====%llu \nG ==== %d x %d \nP ==== %d x %d \nq ==== %d x %d \nh ==== %d x %d "
                 "\nAA ==== %d x %d\nbb ==== %d x %d\n",
                 j, static_cast<unsigned long long>(m), static_cast<unsigned long long>(nv),
                 static_cast<int>(G.mShape.rows), static_cast<int>(G.mShape.cols), static_cast<int>(P.mShape.rows),
                 static_cast<int>(P.mShape.cols), static_cast<int>(q.mShape.rows), static_cast<int>(q.mShape.cols),
                 static_cast<int>(h.mShape.rows), static_cast<int>(h.mShape.cols), static_cast<int>(AA->mShape.rows),
                 static_cast<int>(AA->mShape.cols), static_cast<int>(bb->mShape.rows),
                 static_cast<int>(bb->mShape.cols));
    } else {
        EIS_LOGD(SWITCH_GENERAL,
                 "\n\n j:%d, m====%llu, n====%llu \nG ==== %d x %d \nP ==== %d x %d \nq ==== %d x %d \nh ==== %d x %d "
                 "\n",
                 j, static_cast<unsigned long long>(m), static_cast<unsigned long long>(nv),
                 static_cast<int>(G.mShape.rows), static_cast<int>(G.mShape.cols), static_cast<int>(P.mShape.rows),
                 static_cast<int>(P.mShape.cols), static_cast<int>(q.mShape.rows), static_cast<int>(q.mShape.cols),
                 static_cast<int>(h.mShape.rows), static_cast<int>(h.mShape.cols));
    }
    STB_PATH_TIME_LINE("__OsqpRun_PRE__", clock);
    EIS_LOGD(SWITCH_GENERAL, "j=%d, m=%llu, n=%llu, P_nnz=%llu,A_nnz=%llu \n", j, static_cast<unsigned long long>(m),
             static_cast<unsigned long long>(nv), static_cast<unsigned long long>(nnzP),
             static_cast<unsigned long long>(nnzA));

    // OSQP takes the symmetric P as its upper triangle with the diagonal.
    Convert(nv, nv, P.mData, H.P_x, H.P_i, H.P_p, true);
    // Constraint rows: G, then AA below it; bounds -1e15 .. h, and bb .. bb for the equalities.
    std::vector<double> lower(static_cast<size_t>(m), kLowerBound);
    std::vector<double> upper(static_cast<size_t>(m), 0.0);
    for (int64_t r = 0; r < gRows; ++r) {
        upper[static_cast<size_t>(r)] = h.mData[r];
    }
    // Stacking puts row r of AA at gRows + r, the same place its bounds take in lower and upper.
    // The order of the two matrices and of the bounds has to change together.
    zuvi::NdimArray<double> aAll = withEq ? zuvi::vstack({G, *AA}) : G;
    // A failed stack shows as missing storage or a wrong row count; converting it would read past
    // its end.
    if (aAll.mData == nullptr || aAll.mShape.rows != m) {
        EIS_LOGE("osqp run fail. constraint matrix; return rot_cur instead.");
        FillFromRotCur(result, nB, rotCur);
        return result;
    }
    for (int64_t r = 0; r < eqRows; ++r) {
        lower[static_cast<size_t>(gRows + r)] = bb->mData[r];
        upper[static_cast<size_t>(gRows + r)] = bb->mData[r];
    }
    Convert(m, nv, aAll.mData, H.A_x, H.A_i, H.A_p, false);

    SolveHandles sh;
    // csc_matrix wraps the handle's arrays without copying them, so they must stay unchanged until
    // osqp_setup has run. The casts rest on the size assertion at the top.
    sh.p = csc_matrix(nv, nv, nnzP, H.P_x, reinterpret_cast<c_int*>(H.P_i), reinterpret_cast<c_int*>(H.P_p));
    sh.a = csc_matrix(m, nv, nnzA, H.A_x, reinterpret_cast<c_int*>(H.A_i), reinterpret_cast<c_int*>(H.A_p));
    if (sh.p == nullptr || sh.a == nullptr) {
        EIS_LOGE("osqp run fail. matrix headers; return rot_cur instead.");
        FillFromRotCur(result, nB, rotCur);
        return result;
    }
    // osqp_setup takes its own copies of the matrices and vectors, which is why data and the two
    // bound vectors can be locals.
    OSQPData data;
    data.n = nv;
    data.m = m;
    data.P = sh.p;
    data.A = sh.a;
    data.q = q.mData;
    data.l = lower.data();
    data.u = upper.data();
    OSQPSettings settings;
    osqp_set_default_settings(&settings);
    // The tolerances are tighter than OSQP's default of 1e-3, so a solve may well use more
    // iterations. One that stops at the limit still returns an iterate, which IsUsableStatus
    // accepts.
    settings.max_iter = 3000;
    settings.eps_abs = 1e-5;
    settings.eps_rel = 1e-5;
    settings.eps_prim_inf = 1e-4;
    settings.verbose = 1;
    c_int exitFlag = osqp_setup(&sh.work, &data, &settings);
    if (exitFlag != 0) {
        EIS_LOGE("osqp_E osqp_setup fail %llu %p j=%d, return rot_cur instead.",
                 static_cast<unsigned long long>(exitFlag), static_cast<void*>(sh.work), j);
        FillFromRotCur(result, nB, rotCur);
        return result;
    }
    // The first start values are stored at the end of the call with j = 1, so j = 2 is the first
    // that can use them.
    if (j >= 2) {
        EIS_LOGD(SWITCH_GENERAL, "osqp_warm_start open!!!");
        osqp_warm_start(sh.work, H.osqpWarmStartX, H.osqpWarmStartY);
    }
    c_int solveRet = osqp_solve(sh.work);
    STB_PATH_TIME_LINE("____osqp_solve___", clock);
    EIS_LOGD(SWITCH_GENERAL, "____osqp_solve___ number of iterations taken: %llu\n",
             static_cast<unsigned long long>(sh.work->info->iter));
    // The return code is just logged. Whether the iterate is used depends on the status value and
    // the finiteness check below.
    if (solveRet != 0) {
        EIS_LOGD(SWITCH_GENERAL, "osqp_E solve %llu\n", static_cast<unsigned long long>(solveRet));
    }
    c_int status = sh.work->info->status_val;
    H.osqpStatus = static_cast<int32_t>(status);
    if (status != OSQP_SOLVED) {
        EIS_LOGD(SWITCH_GENERAL, "osqp_E solve pok status:%lld\n", static_cast<long long>(status));
        EIS_LOGD(SWITCH_GENERAL, "epsilonU: %f, epsilonV: %f", H.epsilonU, H.epsilonV);
    }
    const double* x = sh.work->solution->x;
    // The status alone does not decide: one NaN or infinite value rejects the whole iterate, so
    // solved and unsolved frames are not mixed in one result.
    bool usable = IsUsableStatus(status);
    for (int64_t i = 0; usable && i < nv; ++i) {
        usable = std::isfinite(x[i]);
    }
    if (usable) {
        for (int64_t i = 0; i < nv; ++i) {
            result.mData[i] = x[i];
        }
    } else {
        FillFromRotCur(result, nB, rotCur);
    }
    // This runs after the fallback as well, so the next start point is then the shifted rotCur
    // values.
    if (j >= 1) {
        // Next window is one frame later: shift each axis by one and repeat its last value.
        for (int a = 0; a < 3; ++a) {
            // The shift stays inside the axis block: 1, 2, 3, 4 becomes 2, 3, 4, 4, and the next
            // axis's first value does not slip in.
            const double* s = result.mData + a * nB;
            for (int32_t k = 0; k + 1 < nB; ++k) {
                H.osqpWarmStartX[a * nB + k] = s[k + 1];
            }
            H.osqpWarmStartX[a * nB + nB - 1] = s[nB - 1];
        }
    }
    (void)copyResult;  // every copy above is bounded by construction
    STB_PATH_TIME_LINE("__OsqpRun___", clock);
    return result;
}

int64_t matrix2csc(int64_t rows, int64_t cols, double* dense, double* values, int64_t* rowIndex, int64_t* colStart) {
    EIS_LOGD(SWITCH_GENERAL, "row=%d, col=%d \n", static_cast<int>(rows), static_cast<int>(cols));
    // Stores the full matrix and returns the entry count. The caller provides room for the entries
    // and for cols + 1 column starts.
    return Convert(rows, cols, dense, values, rowIndex, colStart, false);
}

int64_t matrix2csc_uppertri(int64_t rows, int64_t cols, double* dense, double* values, int64_t* rowIndex,
                            int64_t* colStart) {
    // For the rows (4, 1) and (1, 2) this stores 3 entries where matrix2csc stores 4.
    return Convert(rows, cols, dense, values, rowIndex, colStart, true);
}

// Compares frame i with the frame before it. Where there is nothing to compare, for frame 0, a
// negative index or no list, the answer is a change, so a caller does not carry over an old size
// by mistake.
bool ImgSizeIsChange(ImagSizeListTag* sizes, int32_t i) {
    if (i == 0) {
        return true;
    }
    if (sizes == nullptr || i < 0) {
        return true;
    }
    double f0 = sizes->focalLength.at(i - 1);
    double f1 = sizes->focalLength.at(i);
    // Written as a negated equality so that a NaN focal length counts as a change. The comparison
    // is exact, without a tolerance.
    if (!(f1 == f0)) {
        return true;
    }
    // Just input size, output size and output offset are compared; a change in the crop, roi or
    // padding fields alone is not reported.
    zuvi::NdimArray<int32_t>* fields[] = {&sizes->inW,  &sizes->inH,  &sizes->outW,
                                          &sizes->outH, &sizes->outX, &sizes->outY};
    for (auto* f : fields) {
        if (f->at(i) != f->at(i - 1)) {
            return true;
        }
    }
    return false;
}
