// Bridge to the external tracking library.
#include "core/tracking/TrackingBridge.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/mthread.h"
#include "logging/EisLog.h"

namespace {

// UpdateProcessInputGetParam looks for a change between these two values of uxStatus from one call
// to the next; a step to or from another value reports no touch.
constexpr int32_t kUxStatusTouching = 3;
constexpr int32_t kUxStatusExit = 0;
// Four corner displacements as x, y pairs fill entries 0 to 7; GetDstConnerDiff sets the ninth to
// 0.
constexpr int kStabMotionEntries = 9;

// dlerror answers null when no error is pending, and a null must not reach a %s, so an empty text
// stands in. Reading also clears the pending error, so a second call right after the first gives
// the empty text.
const char* LoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "";
}

// The pool is kept as an untyped pointer in the tracking record. TrackingSetupForStream stores it
// there, and every job start and wait in this bridge goes through this cast.
MThreadPool* PoolOf(const TrackingParam* param) { return static_cast<MThreadPool*>(param->subThreadPool); }

// Answers null when the host has attached no record; UpdateProcessInputGetParam tests for that
// before it reads the input part.
const ObjectDetectionProcessPara* HostProcessRecord(const TrackingParam* param) {
    return static_cast<const ObjectDetectionProcessPara*>(param->smartTrackingProcessPara);
}

// Newest interface frame: slot (counter + 49) mod 50, 0 when that comes out negative.
int NewestInterfaceSlot(const InterfaceFrameBlock& block) {
    // The sum is made in 64 bits so that a counter near the int limit cannot overflow. With 50
    // slots a counter of 7 gives 56 mod 50 = 6, the slot before it, and a counter of 0 wraps to
    // 49. The remainder keeps the sign of the dividend, so a counter of -60 gives -11, which the
    // next line turns into 0.
    const int64_t h = (static_cast<int64_t>(block.counter) + kStbInterfaceSlots - 1) % kStbInterfaceSlots;
    return h < 0 ? 0 : static_cast<int>(h);
}

// Fits the typed job body to the pool's callback shape; the integer the pool hands over is not
// used.
void CreateJobTrampoline(void* userData, int) { TrackerCreateSubthreadProc(static_cast<TrackerCreateJob*>(userData)); }
void DetectJobTrampoline(void* userData, int) { TrackingSubthreadProc(static_cast<BboxThreadParam*>(userData)); }

// Runs on the calling thread after both input fillers and before the job is started, so it never
// reads the record while the worker is using it.
void LogProcessInput(const ZoRudezIvurodEveProcessPara& p) {
    EIS_LOGD(SWITCH_GENERAL, "[processPara.inputParam]dataFormat = %d, width = %d, height = %d, stride = %d",
             p.dataFormat, p.width, p.height, p.stride);
    EIS_LOGD(SWITCH_GENERAL,
             "[processPara.inputParam]validRect: xy = (%d,%d), height = %d, width = %d, timestamp = %ld", p.validRect.x,
             p.validRect.y, p.validRect.height, p.validRect.width, static_cast<long>(p.timestamp));
    EIS_LOGD(SWITCH_GENERAL, "[processPara.inputParam]curFPS = %d, isTouch = %d, point = (%d,%d)", p.curFPS,
             int{p.isTouch}, p.point.x, p.point.y);
    const double* m = p.stabMotion;
    EIS_LOGD(SWITCH_GENERAL, "[processPara.inputParam]stabMotion = %f,%f,%f,%f,%f,%f,%f,%f,%f", m[0], m[1], m[2], m[3],
             m[4], m[5], m[6], m[7], m[8]);
    EIS_LOGD(SWITCH_GENERAL, "touch point is %d, %d", p.point.x, p.point.y);
    EIS_LOGD(SWITCH_GENERAL,
             "[processPara.inputParam]rotation = %d, lastTime = %d, pushPullMode = %d,zoomRatio = %f, "
             "isPTZConnected = %d",
             p.rotation, p.lastTime, p.pushPullMode, static_cast<double>(p.zoomRatio), int{p.isPTZConnected});
    for (int i = 0; i < 2; ++i) {
        const ZoRudezIvurodEveRect& r = p.inputCropPara[i];
        EIS_LOGD(SWITCH_GENERAL, "[processPara.inputParam]inputCropPara[%d]: xy = (%d,%d), width = %d, height = %d", i,
                 r.x, r.y, r.width, r.height);
    }
}

// Runs on the detection worker. It prints every body slot whatever bodyNum says, so entries beyond
// the count appear as they stand in the record.
void LogProcessOutput(const ZoRudezIvurodEveOutput& o) {
    EIS_LOGD(SWITCH_GENERAL,
             "[processPara.outputParam]dstOutWidth = %d, dstOutHeight = %d, padWidth = %d, padHeight = %d",
             o.dstOutWidth, o.dstOutHeight, o.padWidth, o.padHeight);
    EIS_LOGD(SWITCH_GENERAL,
             "[processPara.outputParam]humanShiftX = %d,humanShiftY = %d,pushAndpullDone = %d,bodyNum = %d",
             o.humanShiftX, o.humanShiftY, o.pushAndpullDone, o.bodyNum);
    EIS_LOGD(SWITCH_GENERAL, "[processPara.outputParam]FovCropInfo: xy = (%d,%d), width = %d, height = %d",
             o.FovCropInfo.x, o.FovCropInfo.y, o.FovCropInfo.width, o.FovCropInfo.height);
    EIS_LOGD(SWITCH_GENERAL, "[processPara.outputParam]trackRoi: xy = (%d,%d), width = %d, height = %d", o.trackRoi.x,
             o.trackRoi.y, o.trackRoi.width, o.trackRoi.height);
    for (int i = 0; i < kTrackingBodySlots; ++i) {
        const ZoRudezIvurodEveBody& b = o.bodyInfo[i];
        EIS_LOGD(SWITCH_GENERAL,
                 "[processPara.outputParam]bodyInfo[%d]: xy = (%d,%d), width = %d, height = %d, id = %d,isTracked = %d",
                 i, b.x, b.y, b.width, b.height, b.id, int{b.isTracked});
    }
}

}  // namespace

// Works in a fixed order: tracking record, settings and pool, library, size check, entry points,
// then the creation job. On a later failure the record stays attached to the stream, and an opened
// library stays open until TrackerDestoryAll closes it. True means only that the creation was
// handed on: its answer is dropped here, and a failed creation shows later as a null
// objectDetectHanle in BboxDetectProcess.
bool TrackingSetupForStream(_stb_header_t* stb, const STBHeaderNewParamTag* param) {
    stb->trackingParam = new (std::nothrow) TrackingParam();
    TrackingParam* tp = stb->trackingParam;
    if (tp == nullptr) {
        EIS_LOGE("stb->trackingParam is nullptr.");
        return false;
    }
    tp->UpdateTrackingConfigParam(param);
    // Must be set before TrackerCreateProcess, which starts its job on the pool read back from
    // this record.
    tp->subThreadPool = stb->threadPool;
    // With RTLD_LAZY the library's function references are bound when first called, so a
    // successful open does not prove that the entry points exist; TestSmartCameraMovFuncExists
    // looks them up one by one.
    tp->loadSmartTrackSoHanle = dlopen(kTrackingLibraryName, RTLD_LAZY);
    if (tp->loadSmartTrackSoHanle == nullptr) {
        EIS_LOGD(SWITCH_GENERAL, "load davivEdediRevAvav.so failed. error[%s]", LoaderError());
        return false;
    }
    (void)dlerror();
    EIS_LOGD(SWITCH_GENERAL, "load davivEdediRevAvav.so success!");
    // A tracker cannot be made for an empty frame, so nothing is looked up or started; the library
    // handle stays in the record.
    if (param->frameHeight == 0 || param->frameWidth == 0) {
        EIS_LOGE("param->frameHeight or frameWidth is 0, early returned without tracker create.");
        return false;
    }
    if (TestSmartCameraMovFuncExists(stb) == 0) {
        // With no handle, TrackerDestoryAll skips the library's destroy call and goes straight to
        // closing the library.
        tp->objectDetectHanle = nullptr;
        EIS_LOGE("testFucExistPass failed");
        return false;
    }
    (void)TrackerCreateProcess(stb, static_cast<unsigned>(param->frameWidth), static_cast<unsigned>(param->frameHeight),
                               static_cast<unsigned>(param->outWidth), static_cast<unsigned>(param->outHeight));
    return true;
}

// Looks up create, process and destroy in that order and stops at the first one missing, leaving
// those already found in the record. Answers 1 only with all three present. The pointers lead into
// the loaded library and hold only until dlclose, which is why TrackerDestoryAll clears them.
int TestSmartCameraMovFuncExists(_stb_header_t* stb) {
    TrackingParam* tp = stb->trackingParam;
    void* lib = tp->loadSmartTrackSoHanle;
    tp->zoRudezIvurodEveCreateFunc = reinterpret_cast<ZoRudezIvurodEveCreateFunc>(dlsym(lib, kTrackingCreateEntry));
    if (tp->zoRudezIvurodEveCreateFunc == nullptr) {
        EIS_LOGE("enter %s(), find zoRudezIvurodEveCreateFunc failed!, error[%s]", __func__, LoaderError());
        (void)dlerror();
        return 0;
    }
    tp->zoRudezIvurodEveProcessFunc = reinterpret_cast<ZoRudezIvurodEveProcessFunc>(dlsym(lib, kTrackingProcessEntry));
    if (tp->zoRudezIvurodEveProcessFunc == nullptr) {
        EIS_LOGE("enter %s(), find zoRudezIvurodEveProcessFunc failed!, error[%s]", __func__, LoaderError());
        (void)dlerror();
        return 0;
    }
    tp->zoRudezIvurodEveDestoryFunc = reinterpret_cast<ZoRudezIvurodEveDestoryFunc>(dlsym(lib, kTrackingDestroyEntry));
    if (tp->zoRudezIvurodEveDestoryFunc == nullptr) {
        EIS_LOGE("enter %s(), find zoRudezIvurodEveDestoryFunc failed!, error[%s]", __func__, LoaderError());
        (void)dlerror();
        return 0;
    }
    return 1;
}

// Fills the creation record inside the stream. The name and the allocator are passed as pointers
// into the stream, not as copies, because the library reads them later on a worker, when this
// call's own variables are gone. The stream must therefore outlive the creation job.
void InitTrackingCreatePara(ZoRudezIvurodEveCreatPara* para, _stb_header_t* stb, unsigned frameWidth,
                            unsigned frameHeight, unsigned dstOutWidth, unsigned dstOutHeight) {
    TrackerCreateJob& job = stb->trackingCreateParam;
    std::memcpy(job.xmlName, kTrackingCreateXmlName, sizeof(kTrackingCreateXmlName));
    para->frameWidth = frameWidth;
    para->frameHeight = frameHeight;
    para->dstOutWidth = dstOutWidth;
    para->dstOutHeight = dstOutHeight;
    para->img_num = stb->img_num;
    para->cameraId = stb->cameraId;
    // Points at the copy in the job record made above, so the record must not be moved or refilled
    // while the job runs.
    para->xml_name = job.xmlName;
    para->allocator = &stb->allocator;
}

// Only prepares and starts the creation, so the answer is that of the job start and not of the
// creation itself. The outcome arrives through isCreateSuccess and the tracker handle, and it can
// be read reliably only after waiting for the SUB_THREAD_TRACKER_CREATE worker, as
// BboxDetectProcess does.
int TrackerCreateProcess(_stb_header_t* stb, unsigned frameWidth, unsigned frameHeight, unsigned dstOutWidth,
                         unsigned dstOutHeight) {
    TrackingParam* tp = stb->trackingParam;
    TrackerCreateJob& job = stb->trackingCreateParam;
    job.createFunc = tp->zoRudezIvurodEveCreateFunc;
    InitTrackingCreatePara(&job.para, stb, frameWidth, frameHeight, dstOutWidth, dstOutHeight);
    // The address of the handle is passed, so the library's create call writes the new tracker
    // straight into the tracking record from the worker. That record must stay alive until the job
    // has ended.
    job.objectDetectHanle = &tp->objectDetectHanle;
    EIS_LOGD(SWITCH_GENERAL,
             "xml_name:%s, cameraId:%d, frameWidth:%d, frameHeight:%dimg_num:%d, dstOutWidth:%d, dstOutHeight:%d",
             job.para.xml_name, job.para.cameraId, static_cast<int>(frameWidth), static_cast<int>(frameHeight),
             job.para.img_num, static_cast<int>(dstOutWidth), static_cast<int>(dstOutHeight));
    return MThread_Boot(PoolOf(tp), SUB_THREAD_TRACKER_CREATE, CreateJobTrampoline, &job);
}

void TrackerCreateSubthreadProc(TrackerCreateJob* job) {
    // A missing create function counts as a failed creation, so both cases share the one error
    // path below.
    const int ret = job->createFunc != nullptr ? job->createFunc(job->objectDetectHanle, &job->para) : -1;
    if (ret != 0) {
        job->isCreateSuccess = 0;
        EIS_LOGE("CreateFunc return -1. tracker do not create.");
        return;
    }
    job->isCreateSuccess = 1;
}

// Takes the tracker down before the library, since the destroy function is code inside that
// library. A null record or a library already closed answers 0, so a repeated call does nothing;
// otherwise the answer is dlclose's. It waits for no worker, so the creation and detection jobs
// must have ended before the call. The record itself is not freed here.
int TrackerDestoryAll(TrackingParam* param) {
    if (param == nullptr || param->loadSmartTrackSoHanle == nullptr) return 0;
    if (param->objectDetectHanle != nullptr) {
        // A failing destroy is only logged. The handle is cleared either way, so it cannot be
        // destroyed a second time.
        if (param->zoRudezIvurodEveDestoryFunc != nullptr &&
            param->zoRudezIvurodEveDestoryFunc(param->objectDetectHanle) != 0) {
            EIS_LOGE("zoRudezIvurodEveDestoryFunc return failed.");
        }
        param->objectDetectHanle = nullptr;
    }
    const int ret = dlclose(param->loadSmartTrackSoHanle);
    param->loadSmartTrackSoHanle = nullptr;
    // After the close these addresses may no longer be mapped; cleared, they make the null test in
    // BboxDetectProcess stop before a call into unloaded code.
    param->zoRudezIvurodEveCreateFunc = nullptr;
    param->zoRudezIvurodEveProcessFunc = nullptr;
    param->zoRudezIvurodEveDestoryFunc = nullptr;
    return ret;
}

// Once this returns, the detection worker has finished writing into its frame's box records, so
// they can be read. A stream without a tracking record has nothing to wait for and answers 0.
int WaitAndGetLastTrackerBbox(_stb_header_t* stb) {
    const TrackingParam* tp = stb->trackingParam;
    if (tp == nullptr) return 0;
    return MThread_Clean(PoolOf(tp), SUB_THREAD_BBOX_DETECT);
}

// Gives a record its sizes and an empty hero, so a frame whose detection fails shows a box of zero
// size. Of the bodies list only the first slot is cleared; bodyNum and the human shifts are not
// set here but by UpdateLatestBboxInfoThread.
void InitTrackingBodyInfo(TrackingBodyInfoStuct* info, int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    info->bboxCenterX = 0.0;
    info->bboxCenterY = 0.0;
    info->srcWidth = srcWidth;
    info->srcHeight = srcHeight;
    info->dstWidth = dstWidth;
    info->dstHeight = dstHeight;
    info->bodies[0] = TrackingBodyBox{};
    info->fovCropX = 0.0;
    info->fovCropY = 0.0;
    info->hero = TrackingBodyBox{};
    info->rotation = 0;
}

// Resets the frame's four box records before the detection job is started, because the worker
// writes into the same records; resetting afterwards could wipe out a fresh result.
ResultCode GetBboxProcessSchedule(_stb_header_t* stb) {
    StbFrameInfo* frame = StbFrameBack(stb, 0);
    EIS_LOGD(SWITCH_GENERAL, "inWH:(%d,%d),outWH:(%d,%d)", frame->srcWidth, frame->srcHeight, frame->dstWidth,
             frame->dstHeight);
    TrackingBodyInfoStuct* records[] = {&frame->bboxOriInfo, &frame->bboxInfo, &frame->bbox3dInfo, &frame->bboxSmoInfo};
    for (TrackingBodyInfoStuct* r : records) {
        InitTrackingBodyInfo(r, frame->srcWidth, frame->srcHeight, frame->dstWidth, frame->dstHeight);
    }
    return BboxDetectProcess(stb);
}

// Describes the newest interface frame to the library. The image is handed over as a pointer, so
// its buffer must stay valid until the detection job ends. The valid rectangle starts at 0,0 and
// has the frame's output size, not the input buffer's size.
void UpdateProcessInputBaseParam(_stb_header_t* stb, ZoRudezIvurodEveProcessPara* para, StbFrameInfo* frame) {
    const int h = NewestInterfaceSlot(stb->interfaceFrames);
    const OpenClFrameInfoTag& in = stb->interfaceFrames.frames[h];
    para->image = in.buffer;
    para->dataFormat = in.frameFormat;
    para->width = static_cast<int32_t>(in.width);
    para->height = static_cast<int32_t>(in.height);
    para->stride = static_cast<int32_t>(in.stride);
    para->zoomRatio = stb->zoomRatioCur;
    para->curFPS = stb->fps;
    para->validRect.x = 0;
    para->validRect.y = 0;
    para->validRect.height = frame->dstHeight;
    para->validRect.width = frame->dstWidth;
    // Uses the same slot as the image, so that time and picture belong together.
    para->timestamp = stb->interfaceFrames.companions[h].timeStamp;
    // The job record is reused for each frame, so the nine entries are cleared rather than left
    // over. GetDstConnerDiff writes into the same array and would have to run after this line to
    // keep its values.
    for (double& m : para->stabMotion) m = 0.0;
}

// Copies the host's input into the job and turns the status level into a one-time touch event.
// Without a host input record it returns at once: those fields keep their earlier values and
// lastUxStatus does not advance, so a change of status is still seen on a later call.
void UpdateProcessInputGetParam(_stb_header_t* stb, ZoRudezIvurodEveProcessPara* para, StbFrameInfo* frame) {
    TrackingParam* tp = stb->trackingParam;
    const ObjectDetectionProcessPara* host = tp != nullptr ? HostProcessRecord(tp) : nullptr;
    if (host == nullptr || host->inputParam == nullptr) {
        EIS_LOGE("no host input record, input part left as it is.");
        return;
    }
    const ObjectDetectionInputParam& in = *host->inputParam;
    para->rotation = in.rotation;
    para->lastTime = in.lastTime;
    para->pushPullMode = in.pushPullMode;
    para->isPTZConnected = in.isPTZConnected;
    for (int i = 0; i < 2; ++i) {
        para->inputCropPara[i] = {in.inputCropPara[i].x, in.inputCropPara[i].y, in.inputCropPara[i].width,
                                  in.inputCropPara[i].height};
    }
    para->point.x = in.touchPoint.x;
    para->point.y = in.touchPoint.y;
    frame->bboxOriInfo.rotation = in.rotation;
    frame->bboxInfo.rotation = in.rotation;
    frame->bboxSmoInfo.rotation = in.rotation;
    // Only the step from 0 to 3 reports a touch at the host's point. For the statuses 0, 3, 3, 0
    // on successive calls, isTouch becomes 0, 1, 0, 1 when the status before them was 0.
    if (tp->uxStatus == kUxStatusTouching && tp->lastUxStatus == kUxStatusExit) {
        // The step back from 3 to 0 is also sent as a touch, but with the point forced to 0,0 in
        // place of the host's.
        para->isTouch = 1;
    } else if (tp->uxStatus == kUxStatusExit && tp->lastUxStatus == kUxStatusTouching) {
        para->point.x = 0;
        para->point.y = 0;
        para->isTouch = 1;
    } else {
        para->isTouch = 0;
    }
    EIS_LOGD(SWITCH_GENERAL, "lastTrackInfo.uxStatus:%d,latestTrackInfo.uxStatus:%d", tp->lastUxStatus, tp->uxStatus);
    // Must come after the comparisons above, which need the previous call's status; stored here,
    // each change is reported once.
    tp->lastUxStatus = tp->uxStatus;
}

// Starts one detection for the newest frame and returns without its result, which the worker later
// writes into the frame; WaitAndGetLastTrackerBbox is the call that waits for it. The cheap tests
// come first, so a stream that is not ready returns RC_Error without waiting on a worker. After
// the waits, the job record belongs to this thread until the new job is started.
ResultCode BboxDetectProcess(_stb_header_t* stb) {
    if (isTrackingEnable(stb) == kTrackingNotEnabled) {
        EIS_LOGD(SWITCH_GENERAL, "Early returned: isTrackingEnable return no.");
        return RC_Error;
    }
    TrackingParam* tp = stb->trackingParam;
    if (tp->zoRudezIvurodEveProcessFunc == nullptr) {
        EIS_LOGE("Early returned: zoRudezIvurodEveProcessFunc is null.");
        return RC_Error;
    }
    // UpdateProcessInputBaseParam works out the slot again from the same counter, so the buffer
    // tested here is the one passed on as long as the counter does not move in between.
    const int h = NewestInterfaceSlot(stb->interfaceFrames);
    if (stb->interfaceFrames.frames[h].buffer == nullptr) {
        EIS_LOGE("Early returned: get null yuv.");
        return RC_Error;
    }
    // The job record is worker 1's until its last job has ended, the tracker handle worker 2's until creation
    // has ended: both waits return at once when the worker is idle.
    (void)MThread_Clean(PoolOf(tp), SUB_THREAD_BBOX_DETECT);
    (void)MThread_Clean(PoolOf(tp), SUB_THREAD_TRACKER_CREATE);
    // This test has to follow the wait for the creation worker, since that worker writes the
    // handle. Null here means the creation failed or never ran.
    if (tp->objectDetectHanle == nullptr) {
        EIS_LOGE("Early returned: objectDetectHanle is null, no tracker was created.");
        return RC_Error;
    }
    StbFrameInfo* frame = StbFrameBack(stb, 0);
    BboxThreadParam& job = stb->bboxThreadParam;
    // The function, handle and frame are copied into the job, so the worker does not need to read
    // the tracking record or work out the current frame, which may have moved on by then.
    job.processFunc = tp->zoRudezIvurodEveProcessFunc;
    job.out = HostProcessRecord(tp)->libraryOutput;
    job.objectDetectHanle = tp->objectDetectHanle;
    job.frame = frame;
    UpdateProcessInputBaseParam(stb, &job.processPara, frame);
    UpdateProcessInputGetParam(stb, &job.processPara, frame);
    LogProcessInput(job.processPara);
    if (MThread_Boot(PoolOf(tp), SUB_THREAD_BBOX_DETECT, DetectJobTrampoline, &job) != 0) {
        EIS_LOGE("Early returned: detection job not started.");
        return RC_Error;
    }
    return RC_OK;
}

// Body of the detection job, run on the worker. Only kTrackingProcessFailed leaves the frame's
// boxes as GetBboxProcessSchedule reset them; every other code goes on to the update.
void TrackingSubthreadProc(BboxThreadParam* job) {
    const int ret = job->processFunc(job->objectDetectHanle, &job->processPara, job->out);
    if (ret == kTrackingProcessFailed) {
        EIS_LOGE("zoRudezIvurodEveProcessFunc return -1. bbox info do not update.");
        return;
    }
    UpdateLatestBboxInfoThread(job, ret);
}

// Moves the library's output into the job's frame, still on the worker, so the host thread must
// wait for the job before it reads these records. The human shifts go to all four records, the
// crop corner and the list of bodies to bboxInfo alone.
void UpdateLatestBboxInfoThread(const BboxThreadParam* job, int) {
    const ZoRudezIvurodEveProcessPara& para = job->processPara;
    const ZoRudezIvurodEveOutput& out = para.output;
    StbFrameInfo* frame = job->frame;
    LogProcessOutput(out);
    TrackingBodyInfoStuct* records[] = {&frame->bboxOriInfo, &frame->bboxInfo, &frame->bbox3dInfo, &frame->bboxSmoInfo};
    for (TrackingBodyInfoStuct* r : records) {
        r->humanShiftX = out.humanShiftX;
        r->humanShiftY = out.humanShiftY;
    }
    TrackingBodyInfoStuct& info = frame->bboxInfo;
    // The corner passes through an unsigned 32-bit value: 12 becomes 12.0, while -1 would become
    // 4294967295.0.
    info.fovCropX = static_cast<double>(static_cast<uint32_t>(out.FovCropInfo.x));
    info.fovCropY = static_cast<double>(static_cast<uint32_t>(out.FovCropInfo.y));
    // The library's count may exceed the slots of its own record: never look past them.
    const int looked = std::min(std::max(out.bodyNum, 0), kTrackingBodySlots);
    // Counts the entries kept, and is also the next free slot, so the kept bodies lie together
    // without gaps.
    int taken = 0;
    for (int i = 0; i < looked && taken < kTrackingMaxBodies; ++i) {
        const ZoRudezIvurodEveBody& b = out.bodyInfo[i];
        // Entries without a width or with id 0 are passed over. With valid widths and the ids 4,
        // 0, 7, the bodies 4 and 7 land in slots 0 and 1 and bodyNum becomes 2.
        if (b.width < 1 || b.id == 0) continue;
        info.bodies[taken++] = TrackingBodyBox{b.x, b.y, b.width, b.height, b.id, b.isTracked};
    }
    info.bodyNum = taken;
    SetBBoxDetectResult(&para, out.bodyNum, &frame->bboxInfo, &frame->bboxOriInfo, &frame->bboxSmoInfo,
                        &frame->bbox3dInfo);
}

// Finds the reference point of a box for the device rotation. The body's long axis is y at 0 and
// 180 and x at 90 and 270; the size along it is capped to the output size and written back through
// width or height. The corner is not changed. At 0 and 90 the point is measured from the near
// edges, at 180 and 270 from the far ones.
void GetAdjustBboxPosition(const ZoRudezIvurodEveProcessPara* para, int, int rotation, int x, int y, int* width,
                           int* height, double* centerX, double* centerY) {
    const int w = *width;
    const int hgt = *height;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // Far edge of the box: the library's corner and size are summed in 64 bits, so no answer overflows.
    const auto farEdge = [](int corner, int size) { return static_cast<float>(static_cast<int64_t>(corner) + size); };
    switch (rotation) {
        case 0: {
            // With y = 100, a height of 1500 and an output height of 1080, kept is 1080 and the
            // centre lies at 100 plus the along ratio times 1080.
            const int kept = std::min(hgt, para->output.dstOutHeight);
            *height = kept;
            *centerX = fx + kTrackingRefRatioAcross * static_cast<float>(w);
            *centerY = fy + kTrackingRefRatioAlong * static_cast<float>(kept);
            break;
        }
        case 90: {
            // The same rule turned onto x: the width is capped, and the height is used in full
            // with the across ratio.
            const int kept = std::min(w, para->output.dstOutWidth);
            *width = kept;
            *centerX = fx + kTrackingRefRatioAlong * static_cast<float>(kept);
            *centerY = fy + kTrackingRefRatioAcross * static_cast<float>(hgt);
            break;
        }
        case 180: {
            // The cap keeps the far end here: y = 100 and a height of 1500 put the far edge at
            // 1600, and the centre lies the along ratio times 1080 before it when the output
            // height is 1080.
            const int kept = std::min(hgt, para->output.dstOutHeight);
            *height = kept;
            *centerX = farEdge(x, w) - kTrackingRefRatioAcross * static_cast<float>(w);
            *centerY = farEdge(y, hgt) - kTrackingRefRatioAlong * static_cast<float>(kept);
            break;
        }
        case 270: {
            // Here the width is capped and the distance is taken back from the right edge, x plus
            // the full width, not from the capped one.
            const int kept = std::min(w, para->output.dstOutWidth);
            *width = kept;
            *centerX = farEdge(x, w) - kTrackingRefRatioAlong * static_cast<float>(kept);
            *centerY = farEdge(y, hgt) - kTrackingRefRatioAcross * static_cast<float>(hgt);
            break;
        }
        // For other angles the plain middle is used and no size is capped; dividing by 2.0 keeps
        // the half, so x = 10 and a width of 5 give 12.5.
        default:
            *centerX = x + w / 2.0;
            *centerY = y + hgt / 2.0;
            break;
    }
}

// Writes one hero and its centre into three records. The corner is the library's own while the
// sizes may have been capped by GetAdjustBboxPosition, so the centre cannot be worked out again
// from the stored box.
void SetBboxInfo(uint8_t isTracked, int id, int x, int y, int width, int height, double centerX, double centerY,
                 TrackingBodyInfoStuct* first, TrackingBodyInfoStuct* second, TrackingBodyInfoStuct* third) {
    TrackingBodyInfoStuct* records[] = {first, second, third};
    for (TrackingBodyInfoStuct* r : records) {
        r->hero = TrackingBodyBox{x, y, width, height, id, isTracked};
        r->bboxCenterX = centerX;
        r->bboxCenterY = centerY;
    }
}

// Picks the hero and spreads it over the records. bboxOriInfo gets the library's box untouched,
// and only when it is tracked; the other three get the capped sizes and the rotation-dependent
// centre, tracked or not. bboxInfo's bodyNum must already be set by the caller.
void SetBBoxDetectResult(const ZoRudezIvurodEveProcessPara* para, int oriBodyNum, TrackingBodyInfoStuct* bboxInfo,
                         TrackingBodyInfoStuct* bboxOriInfo, TrackingBodyInfoStuct* bboxSmoInfo,
                         TrackingBodyInfoStuct* bbox3dInfo) {
    const ZoRudezIvurodEveBody* lib = para->output.bodyInfo;
    // With no body taken, or a first library entry without width, the hero fields keep their reset
    // state.
    if (bboxInfo->bodyNum < 1 || lib[0].width < 1) {
        EIS_LOGD(SWITCH_GENERAL, "bodyNum:%d,width:%d, early returned.", bboxInfo->bodyNum, lib[0].width);
        return;
    }
    // The hero is looked for by the count taken, among the library's own entries.
    const int count = std::min(bboxInfo->bodyNum, kTrackingBodySlots);
    // The first tracked entry wins. When none is tracked the index stays 0, so the first entry
    // becomes the hero with its isTracked flag as the library gave it, and readers have to check
    // that flag.
    int a = 0;
    for (int i = 0; i < count; ++i) {
        if (lib[i].isTracked == 1) {
            a = i;
            break;
        }
    }
    const ZoRudezIvurodEveBody hero = lib[a];
    if (hero.isTracked == 1) {
        bboxOriInfo->hero = TrackingBodyBox{hero.x, hero.y, hero.width, hero.height, hero.id, 1};
        // The plain middle of the uncapped box: x = 100 and width 200 give 200, y = 50 and height
        // 400 give 250.
        bboxOriInfo->bboxCenterX = hero.x + hero.width / 2.0;
        bboxOriInfo->bboxCenterY = hero.y + hero.height / 2.0;
    }
    // Working copies, because GetAdjustBboxPosition writes the capped sizes back through these
    // pointers and the hero entry is to stay as delivered.
    int width = hero.width;
    int height = hero.height;
    double centerX = 0.0;
    double centerY = 0.0;
    GetAdjustBboxPosition(para, a, para->rotation, hero.x, hero.y, &width, &height, &centerX, &centerY);
    EIS_LOGD(SWITCH_GENERAL,
             "rotation:%d, oriBodyNum:%d,bodyNum:%d,id:%d,x:%d, y:%d,width:%d, height:%d, bboxCenterX:%f, "
             "bboxCenterY:%f",
             para->rotation, oriBodyNum, bboxInfo->bodyNum, hero.id, hero.x, hero.y, width, height, centerX, centerY);
    SetBboxInfo(hero.isTracked, hero.id, hero.x, hero.y, width, height, centerX, centerY, bboxInfo, bboxSmoInfo,
                bbox3dInfo);
}

// Maps a corner through the 3 x 3 matrix of the grid row it lies in and answers how far it moves,
// in pixels. Without matrices the answer is 0, 0. An identity matrix also gives 0, 0, and one that
// only adds 5 to x gives 5, 0.
void getConnerDiff(_stb_header_t* stb, double rowHeight, int rowCount, TouchPoint corner, double* diffX,
                   double* diffY) {
    *diffX = 0.0;
    *diffY = 0.0;
    if (stb->T2b == nullptr) return;
    // Keeps the row inside both the frame's row count and the matrix table; a count of 0 or less
    // is treated as one row.
    const int lastRow = std::min(std::max(rowCount, 1), kStbGridRows) - 1;
    const double position = std::floor(corner.y / rowHeight);
    int row = 0;
    // A row height of 0 makes the quotient infinite or not a number, and row 0 is then used. The
    // limits are applied before the conversion because turning an out-of-range double into an int
    // is undefined. For y = 250, a row height of 100 and 2 rows, position 2 is brought down to row
    // 1.
    if (std::isfinite(position)) {
        row = static_cast<int>(std::min(std::max(position, 0.0), static_cast<double>(lastRow)));
    }
    EIS_LOGD(SWITCH_GENERAL, "iFloor:%d", row);
    const float* h = stb->T2b[row];
    const float x = static_cast<float>(corner.x);
    const float y = static_cast<float>(corner.y);
    // The matrix is projective, so u and v become pixel positions only after division by this
    // third coordinate.
    const float w = h[6] * x + h[7] * y + h[8];
    const float u = h[0] * x + h[1] * y + h[2];
    const float v = h[3] * x + h[4] * y + h[5];
    *diffX = static_cast<double>(u) / w - x;
    *diffY = static_cast<double>(v) / w - y;
    EIS_LOGD(SWITCH_GENERAL, "diffx:%f, diffy:%f", *diffX, *diffY);
}

// Fills stabMotion with the displacement of the output rectangle's four corners, the rectangle
// lying centred in the source frame. Without matrices it returns with stabMotion as it was.
void GetDstConnerDiff(_stb_header_t* stb, StbFrameInfo* frame, ZoRudezIvurodEveProcessPara* para) {
    if (stb->T2b == nullptr) return;
    const float* t = stb->T2b[0];
    EIS_LOGD(SWITCH_GENERAL, "stb->T2b[0]:(%f,%f,%f,%f,%f,%f,%f,%f,%f)", double{t[0]}, double{t[1]}, double{t[2]},
             double{t[3]}, double{t[4]}, double{t[5]}, double{t[6]}, double{t[7]}, double{t[8]});
    // Half the difference is kept as a float and cut to whole pixels only when the corners are
    // made. For a 1920 x 1080 source and a 1600 x 900 output the pads are 160 and 90, and the
    // corners run from 160, 90 to 1760, 990.
    const float padV = static_cast<float>(frame->srcHeight - frame->dstHeight) * 0.5f;
    const float padH = static_cast<float>(frame->srcWidth - frame->dstWidth) * 0.5f;
    const double rowHeight = frame->gridStepH;
    const int rowCount = frame->gyro_grid_hnum;
    EIS_LOGD(SWITCH_GENERAL, "src:(%d,%d), dst:(%d,%d), padH:%f, padV:%f, hsize:%f, hnum:%d", frame->srcWidth,
             frame->srcHeight, frame->dstWidth, frame->dstHeight, double{padH}, double{padV}, rowHeight, rowCount);
    const int p = static_cast<int>(padH);
    const int q = static_cast<int>(padV);
    // The order is top left, top right, bottom left, bottom right, and it fixes which pair of
    // stabMotion each corner fills.
    const TouchPoint corners[4] = {{p, q},
                                   {static_cast<int>(padH + static_cast<float>(frame->dstWidth)), q},
                                   {p, static_cast<int>(padV + static_cast<float>(frame->dstHeight))},
                                   {static_cast<int>(padH + static_cast<float>(frame->dstWidth)),
                                    static_cast<int>(padV + static_cast<float>(frame->dstHeight))}};
    EIS_LOGD(SWITCH_GENERAL, "conner1:(%d,%d), conner2:(%d,%d), conner3:(%d,%d), conner4:(%d,%d)", corners[0].x,
             corners[0].y, corners[1].x, corners[1].y, corners[2].x, corners[2].y, corners[3].x, corners[3].y);
    for (int c = 0; c < 4; ++c) {
        // Corner c fills entries 2c and 2c + 1, so the bottom right corner, c = 3, goes into
        // entries 6 and 7.
        getConnerDiff(stb, rowHeight, rowCount, corners[c], &para->stabMotion[2 * c], &para->stabMotion[2 * c + 1]);
    }
    para->stabMotion[kStabMotionEntries - 1] = 0.0;
}
