// Camera-path handle: creation with its windows and buffers, release, and the per-step window update.
#include "core/eis/camera_path/source/EisCameraPath.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "core/StbMemory.h"
#include "core/StbTiming.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

// Logged on entry to creation and destruction, so both ends of a handle's life show the same
// string.
constexpr const char* kPathVersion = "EIS_PATH VERSION 1.0";

// Needs both a nonzero size and a data pointer, because the window fills below write through mData
// without testing it again. BuildHandle applies this after resizing, which is how a failed window
// allocation becomes a failed creation.
template <typename T>
bool HasStorage(const zuvi::NdimArray<T>& window) {
    return window.mSize != 0 && window.mData != nullptr;
}

// A window with the record field that feeds it; history is null for a window that slides.
template <typename T>
struct WindowFeed {
    // Borrowed from the handle, as the other two pointers are borrowed from the record and the
    // handle. A feed owns nothing and must not outlive the call that built it.
    zuvi::NdimArray<T>* window;
    // First slot of the record field. FillHistory reads slot 0, and AppendNew reads as many slots
    // as the handle has new frames per step.
    const T* field;
    // When set, it must hold kPathHistoryFrames values in window order, oldest first, because they
    // are copied unchanged to the front of the window, directly before the new frames.
    const double* history;
};

// The windows of the window table without the front-pass windows, in table order.
struct WindowSet {
    // Add does not test the capacity, so this array has to stay at least as long as the list of
    // double windows in CollectWindows. That list fills 24 of the 27 places.
    WindowFeed<double> d[27];
    int nd = 0;
    // CollectWindows fills exactly these 19 places. One more int32_t window needs a larger array
    // first.
    WindowFeed<int32_t> i[19];
    int ni = 0;
    // The element type of the window selects the overload, so CollectWindows can list double and
    // int32_t windows in any mix and each lands in its own array.
    void Add(zuvi::NdimArray<double>& w, const double* f, const double* h = nullptr) { d[nd++] = {&w, f, h}; }
    // Takes no history, so the int32_t windows in the set slide from step to step.
    void Add(zuvi::NdimArray<int32_t>& w, const int32_t* f) { i[ni++] = {&w, f, nullptr}; }
};

// Pairs each window with its record field. The input, smoothed and reference rotations also name a
// history and are reloaded from it each step, and the rest slide. The compiler checks just the
// element type, so two swapped fields of the same type would go unnoticed. A new window belongs
// here, in the constructor and in ForEachWindow.
void CollectWindows(const EisCameraPathProcessParamTag* r, EisPathHandleInfoTag* h, WindowSet& s) {
    s.Add(h->inputCetRotX, r->input_cetRot_x, h->inputCetRotXHist);
    s.Add(h->inputCetRotY, r->input_cetRot_y, h->inputCetRotYHist);
    s.Add(h->inputCetRotZ, r->input_cetRot_z, h->inputCetRotZHist);
    s.Add(h->smo20CetRotX, r->smo20_cetRot_x, h->smo20CetRotXHist);
    s.Add(h->smo20CetRotY, r->smo20_cetRot_y, h->smo20CetRotYHist);
    s.Add(h->smo20CetRotZ, r->smo20_cetRot_z, h->smo20CetRotZHist);
    s.Add(h->topRotX, r->topRot_x);
    s.Add(h->topRotY, r->topRot_y);
    s.Add(h->topRotZ, r->topRot_z);
    s.Add(h->bottomRotX, r->bottomRot_x);
    s.Add(h->bottomRotY, r->bottomRot_y);
    s.Add(h->bottomRotZ, r->bottomRot_z);
    s.Add(h->refRotX, r->refRot_x, h->refRotXHist);
    s.Add(h->refRotY, r->refRot_y, h->refRotYHist);
    s.Add(h->refRotZ, r->refRot_z, h->refRotZHist);
    s.Add(h->topOisX, r->topOisX);
    s.Add(h->topOisY, r->topOisY);
    s.Add(h->topOisAngle, r->topOisAngle);
    s.Add(h->bottomOisX, r->bottomOisX);
    s.Add(h->bottomOisY, r->bottomOisY);
    s.Add(h->bottomOisAngle, r->bottomOisAngle);
    ImagSizeListTag& g = h->imagSizeList;
    s.Add(g.inW, r->srcWidth);
    s.Add(g.inH, r->srcHeight);
    s.Add(g.outW, r->outWidth);
    s.Add(g.outH, r->outHeight);
    s.Add(g.outX, r->dstCropX);
    s.Add(g.outY, r->dstCropY);
    s.Add(g.focalLength, r->focal);
    s.Add(g.cropRatioH, r->cropRatioH);
    s.Add(g.cropRatioW, r->cropRatioW);
    s.Add(g.padCutW, r->padCutW);
    s.Add(g.padCutH, r->padCutH);
    s.Add(g.isTwiceCropOn, r->isTwiceCropOn);
    s.Add(g.roiX, r->roiX);
    s.Add(g.roiY, r->roiY);
    s.Add(g.roiW, r->roiW);
    s.Add(g.roiH, r->roiH);
    s.Add(g.padLeft3d, r->padLeft3d);
    s.Add(g.padRight3d, r->padRight3d);
    s.Add(g.padTop3d, r->padTop3d);
    s.Add(g.padBottom3d, r->padBottom3d);
    s.Add(g.extraPadW, r->extraPadW);
    s.Add(g.extraPadH, r->extraPadH);
}

// Every window of the handle, for the creation-time resize.
template <typename F>
void ForEachWindow(EisPathHandleInfoTag* h, F f) {
    // Unlike CollectWindows, this list includes the front-pass windows, since they need storage
    // whether or not a step ever uses them. The callback receives windows of double and of
    // int32_t, so it has to be generic.
    zuvi::NdimArray<double>* rot[] = {
        &h->inputCetRotX, &h->inputCetRotY, &h->inputCetRotZ, &h->smo20CetRotX, &h->smo20CetRotY, &h->smo20CetRotZ,
        &h->topRotX,      &h->topRotY,      &h->topRotZ,      &h->bottomRotX,   &h->bottomRotY,   &h->bottomRotZ,
        &h->refRotX,      &h->refRotY,      &h->refRotZ,      &h->frontPass1,   &h->frontPass2,   &h->frontPass3,
        &h->topOisX,      &h->topOisY,      &h->topOisAngle,  &h->bottomOisX,   &h->bottomOisY,   &h->bottomOisAngle};
    for (auto* w : rot) f(*w);
    ImagSizeListTag& g = h->imagSizeList;
    zuvi::NdimArray<int32_t>* ints[] = {&g.inW,      &g.inH,         &g.outW,      &g.outH,          &g.outX,
                                        &g.outY,     &g.padCutW,     &g.padCutH,   &g.isTwiceCropOn, &g.roiX,
                                        &g.roiY,     &g.roiW,        &g.roiH,      &g.padLeft3d,     &g.padRight3d,
                                        &g.padTop3d, &g.padBottom3d, &g.extraPadW, &g.extraPadH};
    for (auto* w : ints) f(*w);
    zuvi::NdimArray<double>* geo[] = {&g.focalLength, &g.cropRatioH, &g.cropRatioW};
    for (auto* w : geo) f(*w);
    zuvi::NdimArray<double>* front[] = {&h->frontPass4, &h->frontPass5, &h->frontPassTargetU, &h->frontPassTargetV};
    for (auto* w : front) f(*w);
}

// memcpy_s of count values: the plain copy it makes when its checks pass and the ranges lie apart, memcpy_s itself
// otherwise, for its codes and resets.
template <typename T>
errno_t CopyValues(T* dest, size_t room, const T* src, size_t count) {
    // Count is in values while room is in bytes. Six doubles make 48 bytes, which must fit into
    // room.
    const size_t bytes = sizeof(T) * count;
    const uintptr_t d = reinterpret_cast<uintptr_t>(dest);
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    // The ranges may touch but not overlap. With 48 bytes, a destination at 1000 and a source at
    // 1048 pass, while a source at 1040 goes to memcpy_s.
    if (dest != nullptr && src != nullptr && room > 0 && room <= SECUREC_MEM_MAX_LEN && count > 0 && bytes <= room &&
        (d + bytes <= s || s + bytes <= d)) {
        for (size_t k = 0; k < count; ++k) dest[k] = src[k];
        return EOK;
    }
    return memcpy_s(dest, room, src, bytes);
}

// memmove_s of values 1 .. count onto 0 .. count - 1: the plain slide when its checks pass, memmove_s otherwise.
template <typename T>
errno_t SlideValues(T* data, size_t room, size_t count) {
    const size_t bytes = sizeof(T) * count;
    if (data != nullptr && room > 0 && room <= SECUREC_MEM_MAX_LEN && bytes <= room) {
        // Ascending order matters: each value is read before the next turn overwrites it. Going
        // downwards would spread the last value over the whole range. The value at index count is
        // read too, so the data must reach one value beyond count.
        for (size_t k = 0; k < count; ++k) data[k] = data[k + 1];
        return EOK;
    }
    return memmove_s(data, room, data + 1, bytes);
}

// Seeds the history part on the first period, when there are no earlier frames. Repeating the
// first new value makes the window start flat: a first value of 0.2 gives six entries of 0.2,
// followed by the new frames, with no jump from zero.
template <typename T>
void FillHistory(const WindowFeed<T>& feed) {
    for (int k = 0; k < kPathHistoryFrames; ++k) feed.window->mData[k] = feed.field[0];
}

// Values 0 .. 5 from the history (a history window) or from values 1 .. 6 (a sliding one).
template <typename T>
bool RefreshHistory(const WindowFeed<T>& feed) {
    T* data = feed.window->mData;
    const size_t room = sizeof(T) * feed.window->mSize;
    if (feed.history != nullptr) {
        const size_t bytes = sizeof(double) * kPathHistoryFrames;
        errno_t ret = EOK;
        // CopyValues needs one element type for both sides, so an int32_t window with a double
        // history would not compile there. The other branch exists for that instantiation and is
        // not reached at run time, as int32_t feeds are created with a null history.
        if constexpr (std::is_same<T, double>::value) {
            ret = CopyValues(data, room, feed.history, kPathHistoryFrames);
        } else {
            ret = memcpy_s(data, room, feed.history, bytes);
        }
        if (ret != EOK) {
            EIS_LOGE("%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__, ret,
                     static_cast<unsigned long>(room), static_cast<unsigned long>(bytes));
            EIS_LOGE("PreprocessData fail as secury copy fail. ret=%d", ret);
            return false;
        }
        return true;
    }
    const errno_t ret = SlideValues(data, room, kPathHistoryFrames);
    if (ret != EOK) {
        EIS_LOGE("PreprocessData fail as secury move fail. ret=%d", ret);
        return false;
    }
    return true;
}

// Writes the n new values behind the history part. It has to run after FillHistory or
// RefreshHistory, because a sliding window still needs the previous step's newest value, which
// this call overwrites.
template <typename T>
bool AppendNew(const WindowFeed<T>& feed, int n) {
    T* data = feed.window->mData;
    // Space left behind the history part. With n = 2 the window has 8 entries, so the room is 2
    // values, exactly what is copied. The window must be longer than the history, or the
    // subtraction leaves no room.
    const size_t room = sizeof(T) * (feed.window->mSize - kPathHistoryFrames);
    const errno_t ret = CopyValues(data + kPathHistoryFrames, room, feed.field, static_cast<size_t>(n));
    if (ret != EOK) {
        EIS_LOGE("PreprocessData fail as secury copy fail. ret=%d", ret);
        return false;
    }
    return true;
}

// Updates the five front-pass windows by the same scheme as PreprocessData: seed on period 0,
// reload or slide afterwards, then append. The first three slide and the last two come from
// histories in the handle. Returns -1 at the first failed copy, leaving the windows already
// handled in their new state.
int32_t FrontPass(const EisCameraPathProcessParamTag* r, EisPathHandleInfoTag* h, int n) {
    WindowFeed<double> feeds[] = {{&h->frontPass1, r->frontPass1, nullptr},
                                  {&h->frontPass2, r->frontPass2, nullptr},
                                  {&h->frontPass3, r->frontPass3, nullptr},
                                  {&h->frontPass4, r->frontPass4, h->frontPass4Hist},
                                  {&h->frontPass5, r->frontPass5, h->frontPass5Hist}};
    for (const WindowFeed<double>& feed : feeds) {
        if (h->periodId == 0) {
            FillHistory(feed);
        } else if (feed.history != nullptr) {
            // Does the same copy as RefreshHistory would for a feed with a history, but reports a
            // failure with a single log line.
            const size_t room = sizeof(double) * feed.window->mSize;
            const errno_t ret = CopyValues(feed.window->mData, room, feed.history, kPathHistoryFrames);
            if (ret != EOK) {
                EIS_LOGE("PreprocessData fail as secury move fail. ret=%d", ret);
                return -1;
            }
        } else if (!RefreshHistory(feed)) {
            return -1;
        }
    }
    if (n != 0) {
        for (const WindowFeed<double>& feed : feeds) {
            if (!AppendNew(feed, n)) return -1;
        }
    }
    return 0;
}

// Common exit for a creation that fails once allocation has begun. The handle may be null here,
// when its constructor threw before the assignment, and EisCameraPathDestroy accepts that.
// Clearing the caller's pointer keeps it from holding a destroyed handle.
void FailInit(EisCameraPathInitParamTag* initParam, EisPathHandleInfoTag* handle) {
    EIS_LOGE("EisCameraPathInit failed!");
    EisCameraPathDestroy(handle);
    initParam->handle = nullptr;
}

// Takes the pointer by reference so that the member itself is set, to null on failure. The buffers
// that were allocated earlier stay in the handle, and EisCameraPathDestroy frees them. Count is in
// elements, and the name serves the error line.
template <typename T>
bool AllocBuffer(T*& buffer, size_t count, const char* name) {
    buffer = static_cast<T*>(StbMalloc(sizeof(T) * count));
    if (buffer == nullptr) {
        EIS_LOGE("eisHandle->%s malloc failed!", name);
        return false;
    }
    return true;
}

}  // namespace

// Gives each window one row of segLen columns, the same shape BuildHandle requests again before it
// checks the storage.
ImagSizeListTag::ImagSizeListTag(unsigned segLen)
    : inW(1, segLen),
      inH(1, segLen),
      outW(1, segLen),
      outH(1, segLen),
      outX(1, segLen),
      outY(1, segLen),
      focalLength(1, segLen),
      cropRatioH(1, segLen),
      cropRatioW(1, segLen),
      padCutW(1, segLen),
      padCutH(1, segLen),
      isTwiceCropOn(1, segLen),
      roiX(1, segLen),
      roiY(1, segLen),
      roiW(1, segLen),
      roiH(1, segLen),
      padLeft3d(1, segLen),
      padRight3d(1, segLen),
      padTop3d(1, segLen),
      padBottom3d(1, segLen),
      extraPadW(1, segLen),
      extraPadH(1, segLen) {}

// segLen is the history length plus the new frames per step, so 6 + 1 gives windows of 7 values.
// The nested size list receives the same length, which keeps one index pointing at the same frame
// across the windows.
EisPathHandleInfoTag::EisPathHandleInfoTag(unsigned segLen)
    : inputCetRotX(1, segLen),
      inputCetRotY(1, segLen),
      inputCetRotZ(1, segLen),
      smo20CetRotX(1, segLen),
      smo20CetRotY(1, segLen),
      smo20CetRotZ(1, segLen),
      topRotX(1, segLen),
      topRotY(1, segLen),
      topRotZ(1, segLen),
      bottomRotX(1, segLen),
      bottomRotY(1, segLen),
      bottomRotZ(1, segLen),
      refRotX(1, segLen),
      refRotY(1, segLen),
      refRotZ(1, segLen),
      frontPass1(1, segLen),
      frontPass2(1, segLen),
      frontPass3(1, segLen),
      topOisX(1, segLen),
      topOisY(1, segLen),
      topOisAngle(1, segLen),
      bottomOisX(1, segLen),
      bottomOisY(1, segLen),
      bottomOisAngle(1, segLen),
      imagSizeList(segLen),
      frontPass4(1, segLen),
      frontPass5(1, segLen),
      frontPassTargetU(1, segLen),
      frontPassTargetV(1, segLen) {}

namespace {

// Creation after the handle exists; false when a part of it cannot be built.
bool BuildHandle(EisPathHandleInfoTag* handle, const EisCameraPathInitParamTag* initParam,
                 const STBHeaderNewParamTag* stbParam, unsigned segLen) {
    // Already checked against 0 .. kPathRecordSlots by EisCameraPathInit. The handle keeps it
    // because the later steps take their number of new frames from there.
    const int32_t inputFrameNum = initParam->inputFrameNum;
    handle->inputFrameNum = inputFrameNum;
    EIS_LOGD(SWITCH_GENERAL, "param->inputFrameNum: %d", inputFrameNum);
    EIS_LOGD(SWITCH_GENERAL, "eisPathSegLen: %d", inputFrameNum + kPathHistoryFrames);
    const bool superMode = initParam->isSuperMode != 0;
    // Built and configured before the two feature objects, since both receive this pointer in
    // their constructors. The nothrow form turns a lack of memory for the object itself into a
    // null that is tested below.
    handle->qptParam =
        new (std::nothrow) QptParam(6, 1, initParam->img_num - initParam->oisDelayNum + 1, 1, 2, superMode);
    if (handle->qptParam == nullptr) {
        return false;
    }
    handle->qptParam->UpdateQptConfigParam(stbParam);
    // Both feature objects are attempted before the joint null test, so the filter update needs
    // its own test in between. If one is missing, the other remains in the handle and is released
    // by EisCameraPathDestroy.
    handle->featureInfoCur = new (std::nothrow)
        FrameFeatureInfo(initParam->img_num, initParam->oisDelayNum, kPathGridRows, handle->qptParam, superMode);
    if (handle->featureInfoCur != nullptr) handle->featureInfoCur->UpdateFeatureFilterParam(stbParam);
    handle->featureInfoAux = new (std::nothrow) FrameFeatureInfo(1, 1, kPathGridRows, handle->qptParam, superMode);
    if (handle->featureInfoCur == nullptr || handle->featureInfoAux == nullptr) {
        return false;
    }
    // A ring table that cannot hold its frames fails the creation.
    if (handle->featureInfoCur->oisFrameList.Init() != RC_OK || handle->featureInfoAux->oisFrameList.Init() != RC_OK) {
        return false;
    }
    const QptParam* qpt = handle->qptParam;
    EIS_LOGD(SWITCH_GENERAL, "qpt_param,nb: %d,nf:%d,nr:%d,leg:%d", qpt->nB, qpt->n_f, qpt->n_r, qpt->lenSeg);
    EIS_LOGD(SWITCH_GENERAL, "delay buffer size: %d", handle->featureInfoCur->delayBuffer);
    // Period 0 makes the first PreprocessData seed the histories from the record instead of
    // reading windows that have no past yet.
    handle->periodId = 0;
    // One record per window frame, never fewer than seven.
    const size_t corners = segLen > static_cast<unsigned>(kPathCornerRecords) ? segLen : kPathCornerRecords;
    // The assign calls here and below can throw on lack of memory. EisCameraPathInit catches that
    // and destroys the partly built handle.
    handle->cornerParams.assign(corners, ConnerParamTag{});
    bool windowsOk = true;
    ForEachWindow(handle, [&windowsOk, segLen](auto& window) {
        // The resize runs for each window even after one has failed, and windowsOk remembers a
        // failure from any of them.
        window.resizeFast(1, segLen);
        windowsOk = windowsOk && HasStorage(window);
    });
    if (!windowsOk) {
        return false;
    }
    const QprWeightsTag weights = {50.0f, 50.0f, 50.0f, 10.0f, 10.0f, 5.0f, 0.0f, 1};
    // Current and last weights start equal, so comparing the two shows no change until one of them
    // is rewritten.
    handle->curQprWeights = weights;
    handle->lastQprWeights = weights;
    handle->lastSmo30Rot.assign(2, std::vector<double>(3, 0.0));
    // The chain stops at the first buffer that cannot be allocated, leaving the later pointers
    // untouched. EisCameraPathDestroy still passes them to the free call, so they have to be null
    // from the handle's construction.
    if (!AllocBuffer(handle->P_x, kPathCostEntries, "P_x") || !AllocBuffer(handle->P_i, kPathCostEntries, "P_i") ||
        !AllocBuffer(handle->P_p, kPathColumnStarts, "P_p") ||
        !AllocBuffer(handle->A_x, kPathConstraintEntries, "A_x") ||
        !AllocBuffer(handle->A_i, kPathConstraintEntries, "A_i") ||
        !AllocBuffer(handle->A_p, kPathColumnStarts, "A_p")) {
        return false;
    }
    return true;
}

}  // namespace

// Checks the frame count, builds the handle and hands it out through initParam->handle, which the
// caller later gives to EisCameraPathDestroy. Returns 0 on success and -1 on failure. Except when
// initParam itself is null, a failure leaves initParam->handle null.
int32_t EisCameraPathInit(EisCameraPathInitParamTag* initParam, const STBHeaderNewParamTag* stbParam) {
    EIS_LOGD(SWITCH_GENERAL, "%s enter. Version:%s", __func__, kPathVersion);
    StbClock clock;
    if (initParam == nullptr) {
        EIS_LOGE("EisCameraPathInit fail. initParam is nullptr");
        return -1;
    }
    // The step record carries two slots per frame: more new frames per step would be read beyond them.
    const int32_t inputFrameNum = initParam->inputFrameNum;
    // The lower bound also protects the unsigned conversion below: -7 plus 6 history frames would
    // be -1, which becomes a huge window length.
    if (inputFrameNum < 0 || inputFrameNum > kPathRecordSlots) {
        EIS_LOGE("EisCameraPathInit fail. inputFrameNum %d is outside 0 .. %d", inputFrameNum, kPathRecordSlots);
        initParam->handle = nullptr;
        return -1;
    }
    const unsigned segLen = static_cast<unsigned>(inputFrameNum + kPathHistoryFrames);
    // Declared outside the try block so that the handler can destroy whatever was built. It stays
    // null if the constructor throws, in which case the language releases the raw memory itself.
    EisPathHandleInfoTag* handle = nullptr;
    try {
        handle = new (std::nothrow) EisPathHandleInfoTag(segLen);
        if (handle == nullptr) {
            EIS_LOGE("EisCameraPathInit fail. new handle fail");
            initParam->handle = nullptr;
            return -1;
        }
        if (!BuildHandle(handle, initParam, stbParam, segLen)) {
            FailInit(initParam, handle);
            return -1;
        }
    } catch (...) {
        // A list of the handle could not grow.
        FailInit(initParam, handle);
        return -1;
    }
    initParam->handle = handle;
    handle->osqpStatus = 0;
    EIS_LOGD(SWITCH_GENERAL, "EisCameraPathInit is ok.");
    STB_PATH_TIME_LINE("___EisCameraPathInit__", clock);
    return 0;
}

// Also serves handles that BuildHandle left unfinished, so each member may still be null. The
// pointer comes by value: the caller's own copy is not cleared and must not be used afterwards.
void EisCameraPathDestroy(EisPathHandleInfoTag* handle) {
    EIS_LOGD(SWITCH_GENERAL, "%s enter. Version:%s", __func__, kPathVersion);
    StbClock clock;
    if (handle == nullptr) {
        EIS_LOGE("EisCameraPathDestroy fail. destoryParam is nullptr");
        return;
    }
    StbFreeAndClear(handle->P_x);
    StbFreeAndClear(handle->P_i);
    StbFreeAndClear(handle->P_p);
    StbFreeAndClear(handle->A_x);
    StbFreeAndClear(handle->A_i);
    StbFreeAndClear(handle->A_p);
    // Release can meet a list whose Init failed or never ran, because BuildHandle may stop before
    // or between the two Init calls. It must come before the delete that ends the owning object.
    if (handle->featureInfoCur != nullptr) handle->featureInfoCur->oisFrameList.Release();
    if (handle->featureInfoAux != nullptr) handle->featureInfoAux->oisFrameList.Release();
    // The feature objects were constructed with qptParam, so they go before it.
    delete handle->featureInfoCur;
    handle->featureInfoCur = nullptr;
    delete handle->featureInfoAux;
    handle->featureInfoAux = nullptr;
    delete handle->qptParam;
    handle->qptParam = nullptr;
    delete handle;
    EIS_LOGD(SWITCH_GENERAL, "EisCameraPathDestroy is ok.");
    STB_PATH_TIME_LINE("___EisCameraPathDestroy__", clock);
}

// Brings the windows forward by one step. Take a sliding window 1 2 3 4 5 6 7 with one new frame
// 8: the slide gives 2 3 4 5 6 7 7 and the append 2 3 4 5 6 7 8. Nothing is rolled back on -1, so
// repeating a failed call with the same record would slide some windows twice.
int32_t PreprocessData(const EisCameraPathProcessParamTag* param, EisPathHandleInfoTag* handle) {
    if (param == nullptr || handle == nullptr) return -1;
    const int n = handle->inputFrameNum;
    WindowSet set;
    CollectWindows(param, handle, set);
    // The history parts are completed for both element types before anything is appended, since
    // the append overwrites the entry that the slide moves into the history.
    for (int w = 0; w < set.nd; ++w) {
        if (handle->periodId == 0) {
            FillHistory(set.d[w]);
        } else if (!RefreshHistory(set.d[w])) {
            return -1;
        }
    }
    for (int w = 0; w < set.ni; ++w) {
        if (handle->periodId == 0) {
            FillHistory(set.i[w]);
        } else if (!RefreshHistory(set.i[w])) {
            return -1;
        }
    }
    // With no new frames the windows consist of history alone and the room behind it is zero, so
    // the append is skipped rather than called with an empty destination.
    if (n != 0) {
        for (int w = 0; w < set.nd; ++w) {
            if (!AppendNew(set.d[w], n)) return -1;
        }
        for (int w = 0; w < set.ni; ++w) {
            if (!AppendNew(set.i[w], n)) return -1;
        }
    }
    // For other cameras, or with the flag off, the front-pass windows keep their previous contents
    // and do not advance with the rest.
    if (param->cameraId == 1 && param->frontPassFlag == 1 && FrontPass(param, handle, n) != 0) return -1;
    // Taken over after the window updates have succeeded, so a failed step leaves the previous
    // mode in place.
    handle->superEisCornerMode = param->superEisCornerMode;
    return 0;
}

// Replaces both target windows completely, history part included, so the record must supply values
// for the whole window and periodId plays no role. If the second copy fails, the first window
// already holds the new values.
int32_t PreprocessDataFrontPassTargetUV(const EisCameraPathProcessParamTag* param, EisPathHandleInfoTag* handle) {
    if (param == nullptr || handle == nullptr) return -1;
    const int m = handle->inputFrameNum + kPathHistoryFrames;
    if (m == 0) return 0;
    const double* sources[2] = {param->frontPassTargetU, param->frontPassTargetV};
    zuvi::NdimArray<double>* targets[2] = {&handle->frontPassTargetU, &handle->frontPassTargetV};
    for (int i = 0; i < 2; ++i) {
        const size_t room = sizeof(double) * targets[i]->mSize;
        const size_t bytes = sizeof(double) * static_cast<size_t>(m);
        // The record holds 8 targets per axis.
        const errno_t ret =
            bytes > sizeof(param->frontPassTargetU) ? ERANGE : memcpy_s(targets[i]->mData, room, sources[i], bytes);
        if (ret != EOK) {
            EIS_LOGE("%s:%d eis memory copy fail. ret=%d dstSize:%lu, srcSize=%lu\n", __FILE__, __LINE__, ret,
                     static_cast<unsigned long>(room), static_cast<unsigned long>(bytes));
            EIS_LOGE("PreprocessData fail as secury copy fail. ret=%d", ret);
            return -1;
        }
    }
    return 0;
}
