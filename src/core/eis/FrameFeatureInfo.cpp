// Frame feature buffers of the 2-D path: intake of each frame's points, rotations, lens, video and mode values.
#include "core/eis/FrameFeatureInfo.h"

#include <algorithm>
#include <cmath>

#include "core/eis/PointFill.h"
#include "logging/EisLog.h"

namespace {

// Lens values no larger than this in magnitude count as unknown, which also keeps UpdateLenInfo
// from dividing by a zero lensCur.
constexpr float kLensEpsilon = 1e-6f;

// Clamps before the cast, since -1 as unsigned would ask for 4294967295 entries. The constructor
// needs this in its initialiser list, which runs before its own check for negative arguments.
unsigned TableLen(int32_t n) { return n > 0 ? static_cast<unsigned>(n) : 0u; }

// Drops the n oldest entries, never more than the list holds.
template <typename T>
void DropOldest(std::vector<T>& list, int32_t n) {
    // n must not be negative: the cast would turn it into a huge count and the whole list would
    // go. EraseDelayBuffer returns early for such n.
    const size_t count = std::min(static_cast<size_t>(n), list.size());
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

// The same for a list of lists: the dropped entries go to spare with their storage.
template <typename T>
void DropOldestInto(std::vector<std::vector<T>>& list, int32_t n, std::vector<std::vector<T>>& spare) {
    const size_t count = std::min(static_cast<size_t>(n), list.size());
    // The move leaves only an empty vector behind, so the erase below frees no storage. Spares
    // keep their old values as well as their capacity.
    for (size_t i = 0; i < count; ++i) spare.push_back(std::move(list[i]));
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

// Appends an entry of size copies of fill, or the values [first, last), in a spare entry's storage when there is
// one; a spare point list is given room for a frame's most matches once.
template <typename T>
std::vector<T>& AppendEntry(std::vector<std::vector<T>>& list, std::vector<std::vector<T>>& spare, size_t room) {
    if (spare.empty()) {
        list.emplace_back();
    } else {
        // A spare comes back with the values it was dropped with, so each caller has to overwrite,
        // resize or swap them.
        list.push_back(std::move(spare.back()));
        spare.pop_back();
    }
    std::vector<T>& e = list.back();
    if (e.capacity() < room) e.reserve(room);
    // The reference lasts only until list next grows or loses entries, so callers use it at once.
    return e;
}

// Appends an entry holding values' storage and values; values leaves with the entry's spare storage.
void AppendTaken(std::vector<std::vector<FeaturePoint>>& list, std::vector<std::vector<FeaturePoint>>& spare,
                 std::vector<FeaturePoint>& values, size_t room) {
    // After the swap values holds whatever the spare last held, or nothing if the entry is new.
    // Callers must read the size of values beforehand.
    AppendEntry(list, spare, room).swap(values);
}

// values must not be an entry of list or spare: appending may move the list's storage, and a
// reused spare is overwritten.
template <typename T>
void AppendCopy(std::vector<std::vector<T>>& list, std::vector<std::vector<T>>& spare, const std::vector<T>& values,
                size_t room) {
    AppendEntry(list, spare, std::max(room, values.size())).assign(values.begin(), values.end());
}

// Spares here may come from lists of real points, so the whole entry is filled again, not just its
// tail.
void AppendFilled(std::vector<std::vector<FeaturePoint>>& list, std::vector<std::vector<FeaturePoint>>& spare,
                  size_t size, const FeaturePoint& fill, size_t room) {
    AssignPoints(AppendEntry(list, spare, std::max(room, size)), size, fill);
}

// The same for a list whose entries and spares hold only fill: a spare entry keeps its values, so only the entries
// it lacks are written.
void AppendFilledFromFilled(std::vector<std::vector<FeaturePoint>>& list, std::vector<std::vector<FeaturePoint>>& spare,
                            size_t size, const FeaturePoint& fill, size_t room) {
    // Has to be read before AppendEntry, which pops the spare and may leave the list empty.
    const bool filled = !spare.empty();
    std::vector<FeaturePoint>& e = AppendEntry(list, spare, std::max(room, size));
    if (filled) {
        // For example, a spare of 120 placeholders resized to 150 writes 30 values, and one
        // resized to 80 writes none. This holds only while real points stay out of spareAux_,
        // hence its separation from sparePoints_.
        e.resize(size, fill);
    } else {
        AssignPoints(e, size, fill);
    }
}

constexpr size_t kPointRoom = static_cast<size_t>(kOrbMaxMatches);

}  // namespace

// Sizes the lists so that a steady run reuses storage. With imgNum 20 and oisDelayIn 5,
// delayBuffer is 16 and delayPrevBuffer 17: the lens group, like rot and infoSeq, holds one entry
// more than the point lists, because its first entry is stored twice. A negative argument returns
// early and leaves the depths at 0 and the lists empty.
FrameFeatureInfo::FrameFeatureInfo(int32_t imgNum, int32_t oisDelayIn, int32_t gridRowsIn, QptParam* qptParamIn,
                                   bool isSuperMode)
    : isSuperEIS(isSuperMode),
      qptParam(qptParamIn),
      oisFrameList(TableLen(imgNum - oisDelayIn + 2), kOisValuesPerFrame, TableLen(imgNum - oisDelayIn + 3)) {
    EIS_LOGD(SWITCH_GENERAL, "FrameFeatureInfo isSuperMode = %d, featureThresh = %d, stdFactor = %f", isSuperEIS,
             featureThresh, stdFactor);
    if (imgNum < 0 || oisDelayIn < 0) {
        EIS_LOGD(SWITCH_FP, "Wrong init buffer size of FrameFeatureInfo!\n");
        return;
    }
    oisDelay = oisDelayIn;
    delayBuffer = imgNum - oisDelay + 1;
    EIS_LOGD(SWITCH_GENERAL, "imgNum:%d,oisDelay:%ddelayBuffer:%d", imgNum, oisDelay, delayBuffer);
    delayPrevBuffer = delayBuffer + 1;
    gridRows = gridRowsIn;
    // The check above doesn't rule out a negative depth: imgNum 3 with oisDelayIn 5 gives -1,
    // taken here as no frames.
    const size_t frames = delayBuffer > 0 ? static_cast<size_t>(delayBuffer) : 0;
    const size_t lensFrames = frames + 1;
    kpThreshSeq.assign(frames, 0);
    kpFinalSeq.assign(frames, 0);
    lensAuxSeqA.assign(lensFrames, 0.0f);
    lensAuxSeqB.assign(lensFrames, 0.0f);
    // The window is fixed here. If osqpInput grows later, UpdateSmoothRotAndCropRatio still stops
    // at the size smoothRot was given.
    const size_t window = qptParam != nullptr && qptParam->osqpInput > 0 ? static_cast<size_t>(qptParam->osqpInput) : 0;
    smoothRot.assign(window, std::vector<double>(3, 0.0));
    isTransFixedSeq.assign(window, 0);
    const size_t rows = gridRows > 0 ? static_cast<size_t>(gridRows) : 0;
    // All nine values are 1, so these are not identity matrices before something writes them.
    rotRes.assign(rows, std::vector<float>(9, 1.0f));
    orotRes.assign(rows, std::vector<float>(9, 1.0f));
    curSmoothRot.assign(3, 0.0);
    cetWarpSeq.assign(frames, std::vector<FeaturePoint>(2, FeaturePoint{0.0f, 0.0f}));
    for (auto* list :
         {&keyPoints1, &keyPoints2, &keyPointsWarpped1, &keyPointsWarpped2, &keyPointsAux1, &keyPointsAux2}) {
        list->reserve(frames + 1);
    }
    infoSeq.reserve(frames + 1);
    rot.reserve(frames + 1);
    // Four point lists drop into this pool and two into spareAux_, hence the factors 4 and 2.
    sparePoints_.reserve(4 * (frames + 2));
    spareAux_.reserve(2 * (frames + 2));
    spareRots_.reserve(frames + 2);
    spareMats_.reserve(lensFrames + 2);
    focal0.reserve(lensFrames + 1);
    lensCurSeq.reserve(lensFrames + 1);
    lensSmoothSeq.reserve(lensFrames + 1);
    zoomMatSeq.reserve(lensFrames + 1);
    isOis2GyroOnVec.reserve(lensFrames + 1);
}

void FrameFeatureInfo::UpdateRawRotInfoAndKp(const std::vector<double>& rawRot, StbFrameInfo* frame,
                                             const std::vector<FeaturePoint>& kp1, const std::vector<FeaturePoint>& kp2,
                                             bool isRansacOn, bool isRansacSelected, int32_t ois2Gyro) {
    AppendFrame(rawRot, frame, kp1, kp2, nullptr, nullptr, isRansacOn, isRansacSelected, ois2Gyro);
}

void FrameFeatureInfo::TakeRawRotInfoAndKp(const std::vector<double>& rawRot, StbFrameInfo* frame,
                                           std::vector<FeaturePoint>& kp1, std::vector<FeaturePoint>& kp2,
                                           bool isRansacOn, bool isRansacSelected, int32_t ois2Gyro) {
    // The same lists are passed twice, as const for their sizes and as pointers for the swap.
    AppendFrame(rawRot, frame, kp1, kp2, &kp1, &kp2, isRansacOn, isRansacSelected, ois2Gyro);
}

void FrameFeatureInfo::AppendFrame(const std::vector<double>& rawRot, StbFrameInfo* frame,
                                   const std::vector<FeaturePoint>& kp1, const std::vector<FeaturePoint>& kp2,
                                   std::vector<FeaturePoint>* take1, std::vector<FeaturePoint>* take2, bool isRansacOn,
                                   bool isRansacSelected, int32_t ois2Gyro) {
    EIS_LOGD(SWITCH_GENERAL, "keyPoints1.size():%lu, delayBuffer:%d,", static_cast<unsigned long>(keyPoints1.size()),
             delayBuffer);
    // Dropping before appending lets the new entries take the storage just released. keyPoints1
    // stands for the whole group, since its lists are appended to together.
    if (delayBuffer > 0 && keyPoints1.size() == static_cast<size_t>(delayBuffer)) EraseDelayBuffer(kEraseFrame, 1);
    const FeaturePoint unplaced = {kInvalidFeatureCoord, kInvalidFeatureCoord};
    // The first frame is stored twice, so rot and infoSeq run one ahead of the point lists: the
    // pairs at index i belong to frame entry i + 1, with the frame before at i. Dropping the same
    // number from each list keeps that offset.
    if (rot.empty()) {
        infoSeq.push_back(frame);
        AppendCopy(rot, spareRots_, rawRot, 0);
    }
    // Read before the swaps below, after which kp1 and kp2 hold a spare's stale contents when the
    // lists are taken.
    const size_t size1 = kp1.size();
    const size_t size2 = kp2.size();
    if (take1 != nullptr) {
        AppendTaken(keyPoints1, sparePoints_, *take1, kPointRoom);
    } else {
        AppendCopy(keyPoints1, sparePoints_, kp1, kPointRoom);
    }
    if (take2 != nullptr) {
        AppendTaken(keyPoints2, sparePoints_, *take2, kPointRoom);
    } else {
        AppendCopy(keyPoints2, sparePoints_, kp2, kPointRoom);
    }
    // One invalid marker per point keeps the warped lists index for index with keyPoints1 and
    // keyPoints2 until real positions are written.
    AppendFilled(keyPointsWarpped1, sparePoints_, size1, unplaced, kPointRoom);
    AppendFilled(keyPointsWarpped2, sparePoints_, size2, unplaced, kPointRoom);
    AppendFilledFromFilled(keyPointsAux1, spareAux_, size1, unplaced, kPointRoom);
    AppendFilledFromFilled(keyPointsAux2, spareAux_, size2, unplaced, kPointRoom);
    infoSeq.push_back(frame);
    AppendCopy(rot, spareRots_, rawRot, 0);
    isRansacOnSeq.push_back(isRansacOn);
    // Appended with the frame but dropped with the lens group, so its length stays bounded only if
    // UpdateLenInfo is called as frames come in.
    isOis2GyroOnVec.push_back(ois2Gyro);
    isRansacSelectedSeq.push_back(isRansacSelected);
    // Counts intakes and is not lowered by drops, so it is no index into the lists.
    ++k;
    EIS_LOGD(SWITCH_GENERAL, "keyPoints1.size()=%lu, keyPointsWarpped1.size()=%lu, delayBuffer = %d",
             static_cast<unsigned long>(keyPoints1.size()), static_cast<unsigned long>(keyPointsWarpped1.size()),
             delayBuffer);
    if (g_switch[SWITCH_OFFLINE_LOG] == 0) return;
    // isOis2GyroOnVec can differ in length from infoSeq, so both bound the loop; rot grows and
    // shrinks with infoSeq, which makes rot[i] valid.
    for (size_t i = 0; i < infoSeq.size() && i < isOis2GyroOnVec.size(); ++i) {
        const std::vector<double>& r = rot[i];
        EIS_LOGD(SWITCH_OFFLINE_LOG, "i:%d,rot:(%f,%f,%f),isOis2GyroOnVec:%d,size:%d,curFlag:%d", static_cast<int>(i),
                 r.size() > 0 ? r[0] : 0.0, r.size() > 1 ? r[1] : 0.0, r.size() > 2 ? r[2] : 0.0, isOis2GyroOnVec[i],
                 static_cast<int>(isOis2GyroOnVec.size()), ois2Gyro);
    }
}

void FrameFeatureInfo::EraseDelayBuffer(int32_t group, int32_t n) {
    // Guards the unsigned casts in DropOldest and DropOldestInto. An n beyond a list's length just
    // empties that list, and a group outside the enum drops nothing.
    if (n <= 0) return;
    const bool all = group == kEraseAll;
    if (all || group == kEraseFrame) {
        DropOldestInto(keyPoints1, n, sparePoints_);
        DropOldestInto(keyPoints2, n, sparePoints_);
        DropOldestInto(keyPointsWarpped1, n, sparePoints_);
        DropOldestInto(keyPointsWarpped2, n, sparePoints_);
        DropOldestInto(keyPointsAux1, n, spareAux_);
        DropOldestInto(keyPointsAux2, n, spareAux_);
        // Only the pointers go; the frames belong to someone else.
        DropOldest(infoSeq, n);
        DropOldestInto(rot, n, spareRots_);
        DropOldest(isRansacOnSeq, n);
        DropOldest(isRansacSelectedSeq, n);
    }
    if (all || group == kEraseLens) {
        DropOldest(focal0, n);
        DropOldest(lensCurSeq, n);
        DropOldest(lensSmoothSeq, n);
        DropOldestInto(zoomMatSeq, n, spareMats_);
        DropOldest(isOis2GyroOnVec, n);
    }
    if (all || group == kEraseVideo) {
        DropOldest(luxIdxSeq, n);
        DropOldest(rsTimeSeq, n);
        DropOldest(fpsSeq, n);
        DropOldest(dynamicFpsSeq, n);
    }
    if (all || group == kEraseMode) {
        DropOldest(eisModeSeq, n);
        DropOldest(eisModeFlagSeq, n);
        DropOldest(eisModeValueSeq, n);
    }
}

void FrameFeatureInfo::UpdateLenInfo(float focal, float lensCur, float lensSmooth, float width, float height) {
    EIS_LOGD(SWITCH_GENERAL, "focal0.size():%lu,delayPrevBuffer:%d", static_cast<unsigned long>(focal0.size()),
             delayPrevBuffer);
    // The lens group has its own depth, delayPrevBuffer, one more than delayBuffer as constructed,
    // to fit its doubled first entry.
    if (!focal0.empty() && focal0.size() == static_cast<size_t>(delayPrevBuffer)) EraseDelayBuffer(kEraseLens, 1);
    const bool lensKnown = std::fabs(lensSmooth) > kLensEpsilon && std::fabs(lensCur) > kLensEpsilon;
    // With lensSmooth 1.1, lensCur 1.0 and width 4000, g is 1.1 and the x shift 0.1 * -0.5 * 4000
    // = -200, so the centre x of 2000 maps to 2200 - 200 = 2000. An unknown lens value gives g = 1
    // and the identity matrix.
    const float g = lensKnown ? lensSmooth / lensCur : 1.0f;
    // Zoom by g about the image centre.
    const float zoom[9] = {g,    0.0f, (g - 1.0f) * (-0.5f) * width, 0.0f, g, (g - 1.0f) * (-0.5f) * height, 0.0f,
                           0.0f, 1.0f};
    // Doubles the first entry, as AppendFrame does for rot, so that an earlier entry exists from
    // the first frame on.
    if (focal0.empty()) {
        focal0.push_back(focal);
        lensCurSeq.push_back(lensCur);
        lensSmoothSeq.push_back(lensSmooth);
        AppendEntry(zoomMatSeq, spareMats_, 9).assign(zoom, zoom + 9);
    }
    focal0.push_back(focal);
    lensCurSeq.push_back(lensCur);
    lensSmoothSeq.push_back(lensSmooth);
    AppendEntry(zoomMatSeq, spareMats_, 9).assign(zoom, zoom + 9);
    for (size_t i = 0; g_switch[SWITCH_GENERAL] != 0 && i < focal0.size(); ++i) {
        EIS_LOGD(SWITCH_GENERAL, "focal0[%d]=%f", static_cast<int>(i), focal0[i]);
    }
}

void FrameFeatureInfo::UpdateOISInfo(const double* ois) {
    // The first values go in twice, matching the doubled first entries of rot and the lens lists.
    if (oisFrameList.isEmpty) oisFrameList.PushData(ois);
    oisFrameList.PushData(ois);
    EIS_LOGD(SWITCH_GENERAL, "after oisFrameList.len:%d", static_cast<int>(oisFrameList.validLen));
}

void FrameFeatureInfo::UpdateVideoInfo(int32_t luxIdx, float rsTime, int32_t fps, int32_t dynamicFps) {
    // delayBuffer is shared, so this also sets the depth for the frame and mode groups, while
    // delayPrevBuffer stays as it was. Those groups test their depth by equality, so this has to
    // come before either holds more than one entry.
    delayBuffer = 1;
    // One entry is dropped before the next is added, so the video lists hold just the latest
    // values; rsTimeSeq stands for all four.
    if (rsTimeSeq.size() == 1) EraseDelayBuffer(kEraseVideo, 1);
    luxIdxSeq.push_back(luxIdx);
    rsTimeSeq.push_back(rsTime);
    fpsSeq.push_back(fps);
    dynamicFpsSeq.push_back(dynamicFps);
}

void FrameFeatureInfo::UpdateEisModeParam(int32_t mode, bool flag, float value) {
    if (delayBuffer > 0 && eisModeFlagSeq.size() == static_cast<size_t>(delayBuffer)) EraseDelayBuffer(kEraseMode, 1);
    eisModeSeq.push_back(mode);
    eisModeFlagSeq.push_back(flag);
    // The value list runs one ahead of the mode and flag lists: at depth 1 it holds the previous
    // and the current value, the same value twice after the first call.
    if (eisModeValueSeq.empty()) eisModeValueSeq.push_back(value);
    eisModeValueSeq.push_back(value);
}

// Copies the solver's window into smoothRot and writes nothing else; a null p leaves the earlier
// rotations in place.
void FrameFeatureInfo::UpdateSmoothRotAndCropRatio(const double* p, int32_t stride) {
    if (qptParam == nullptr) {
        EIS_LOGE("qptParam is nullptr");
        return;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "qptParam->osqpInput:%d", qptParam->osqpInput);
    if (p == nullptr) return;
    // p must reach index 2 * stride + i for each entry read here.
    for (int32_t i = 0; i < qptParam->osqpInput && static_cast<size_t>(i) < smoothRot.size(); ++i) {
        // p holds three runs, stride apart, which are negated and reordered: with stride 10, entry
        // 2 becomes (-p[12], -p[2], -p[22]).
        smoothRot[i] = {-p[i + stride], -p[i], -p[i + 2 * stride]};
    }
}

void FrameFeatureInfo::UpdateFeatureFilterParam(const STBHeaderNewParamTag* param) {
    // Without a param the thresholds keep their last values, at first the defaults of 40 and 1.5.
    if (param == nullptr) return;
    featureThresh = param->meanFeatrueThresh;
    stdFactor = param->stdFactor;
    EIS_LOGD(SWITCH_GENERAL, "featureThresh :%d, stdFactor :%f!", featureThresh, stdFactor);
}
