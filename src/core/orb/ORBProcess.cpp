// ORB front end: handle, per-frame job on worker 0, conversion of the matcher's answer, result slots.
#include "core/orb/ORBProcess.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/MemoryHelpers.h"
#include "common/mthread.h"
#include "core/orb/FindHomography.h"
#include "core/StbTiming.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

constexpr size_t kOrbInitParamSize = sizeof(OrbInitParam);
constexpr int kRansacMinInliers = 20;       // a model needs this many pairs; fewer pairs skip the search
constexpr float kRansacThreshold = 100.0f;  // reprojection threshold of the filter, pixels

// Request bytes cleared before every job.
struct ByteRange {
    size_t offset;
    size_t length;
};
// Offsets and lengths are raw byte positions inside OrbMatchRequest: bytes 16 to 27, 92 to 99 and
// 108 to 115. They are tied to the layout of that struct, so adding, removing or reordering its
// fields means working these ranges out again. The request bytes outside them keep their values
// from one job to the next unless the worker sets them.
constexpr ByteRange kRequestClears[] = {{16, 12}, {92, 8}, {108, 8}};

// Decides whether the existing image buffer can serve the next frame. The start offsets count as
// well as the size, because the head must describe the crop that ConvertOrbResult and the logs
// refer to.
bool SameHead(const OrbImagePosRes& a, const OrbImagePosRes& b) {
    return a.width == b.width && a.height == b.height && a.downScale == b.downScale && a.startX == b.startX &&
           a.startY == b.startY;
}

// A zeroed head also marks the image as having no usable buffer: CalcOrbImagePosRes sets downScale
// to 1, so a head with downScale 0 cannot pass SameHead and the next job builds a new buffer. A
// failed memset is logged and otherwise ignored.
void ClearHead(OrbImagePosRes& head) {
    const errno_t rc = memset_s(&head, sizeof(head), 0, sizeof(head));
    if (rc != EOK) EIS_LOGW("memset failed, code %d", rc);
}

MThreadPool* PoolOf(const ORBHandle* handle) {
    return handle->thread != nullptr ? static_cast<MThreadPool*>(handle->thread->pool) : nullptr;
}

}  // namespace

// The caller passes the size of its own OrbInitParam, and a mismatch is refused before a field
// beyond the pointer itself is read. The pointers and the minimum image sides are checked next;
// maxMatchedNum is logged without a range check.
ResultCode CheckOrbInitParam(const OrbInitParam* param, size_t size) {
    if (param == nullptr || size != kOrbInitParamSize) {
        EIS_LOGE("init param check failed, pram %p, input size %zu, algo size %zu", static_cast<const void*>(param),
                 size, kOrbInitParamSize);
        return RC_InvalidArgument;
    }
    if (param->thread == nullptr || param->callbackHandle == nullptr || param->allocator == nullptr ||
        param->orbprc == nullptr) {
        EIS_LOGE("init param check failed, thread %p, callbackHandle %p, allocator %p, orbprc %p",
                 static_cast<const void*>(param->thread), param->callbackHandle,
                 static_cast<const void*>(param->allocator), reinterpret_cast<const void*>(param->orbprc));
        return RC_InvalidArgument;
    }
    if (param->orbImageMaxWidth < kOrbMinImageSide || param->orbImageMaxHeight < kOrbMinImageSide) {
        EIS_LOGE("orb image max width(%u) and height(%u) are invalid", param->orbImageMaxWidth,
                 param->orbImageMaxHeight);
        return RC_InvalidArgument;
    }
    EIS_LOGD(SWITCH_FP, "max matched num %u, orb image max width %u, height %u", param->maxMatchedNum,
             param->orbImageMaxWidth, param->orbImageMaxHeight);
    return RC_OK;
}

// Builds a handle that the caller owns until OrbDestroy, or answers null on a failed check or
// allocation. The thread, allocator and callback pointers are stored as given, not copied, so what
// they point to must outlive the handle. No image buffer is made here; the first job does that.
ORBHandle* OrbInit(const OrbInitParam* param, size_t size) {
    const ResultCode check = CheckOrbInitParam(param, size);
    if (check != RC_OK) {
        EIS_LOGE("check param failed, %d", check);
        return nullptr;
    }
    ORBHandle* handle = new (std::nothrow) ORBHandle;
    if (handle == nullptr) {
        EIS_LOGE("new failed");
        return nullptr;
    }
    // The whole handle is overwritten with zero bytes after construction, so ORBHandle has to stay
    // plain data: a member such as a string or vector would be destroyed by this. The zeros also
    // give count its start value and leave image.head in the state that forces a buffer on the
    // first job.
    if (memset_s(handle, sizeof(ORBHandle), 0, sizeof(ORBHandle)) != EOK) {
        EIS_LOGE("memset failed");
        delete handle;
        return nullptr;
    }
    handle->maxMatchedNum = param->maxMatchedNum;
    handle->cfg.width = param->orbImageMaxWidth;
    handle->cfg.height = param->orbImageMaxHeight;
    handle->thread = param->thread;
    handle->callbackHandle = param->callbackHandle;
    handle->orbprc = param->orbprc;
    handle->allocator = param->allocator;
    handle->isRansacOn = param->isRansacOn;
    handle->isRansacSelected = 0;
    for (OrbResult& slot : handle->orbResultList) slot.matchedNum = 0;
    handle->orbCurProc = 0;
    return handle;
}

// Tells two failures apart: a null pointer gives RC_InvalidArgument, a frame with a side out of
// range or no buffer gives RC_Error. OrbProcess logs the code but returns RC_InvalidArgument for
// both. Both ends of the side range are accepted.
ResultCode CheckOrbProcessParam(const ORBHandle* handle, const OpenClFrameInfoTag* srcFrame) {
    if (handle == nullptr || srcFrame == nullptr) {
        EIS_LOGE("param check failed, handle %p, srcFrame %p", static_cast<const void*>(handle),
                 static_cast<const void*>(srcFrame));
        return RC_InvalidArgument;
    }
    const bool sizeOk = srcFrame->width >= kOrbMinFrameSide && srcFrame->width <= kOrbMaxFrameSide &&
                        srcFrame->height >= kOrbMinFrameSide && srcFrame->height <= kOrbMaxFrameSide;
    if (!sizeOk || srcFrame->buffer == nullptr) {
        EIS_LOGE("src frame is invalid, w %zu, h %zu, buffer %p", static_cast<size_t>(srcFrame->width),
                 static_cast<size_t>(srcFrame->height), srcFrame->buffer);
        return RC_Error;
    }
    return RC_OK;
}

// Waits for the previous job, fills the shared job record, starts the worker and returns without
// waiting for the new result. RC_OK therefore means that the job was started, not that matching
// succeeded; the matches are picked up later through UpdateOrbResult. The wait has to stay ahead
// of the writes to the job, request and slot.
ResultCode OrbProcess(ORBHandle* handle, const OpenClFrameInfoTag* srcFrame, unsigned cameraId, unsigned sensorId,
                      const std::string& streamName) {
    const ResultCode check = CheckOrbProcessParam(handle, srcFrame);
    if (check != RC_OK) {
        EIS_LOGE("check param failed, %d", check);
        return RC_InvalidArgument;
    }
    EIS_LOGD(SWITCH_FP, "index %zu, src frame width %zu height %zu cameraID %d, sensorID %d",
             static_cast<size_t>(handle->count), static_cast<size_t>(srcFrame->width),
             static_cast<size_t>(srcFrame->height), static_cast<int>(cameraId), static_cast<int>(sensorId));
    MThreadPool* pool = PoolOf(handle);
    // Worker 0 owns the job record, the image and the blocks until its job is waited for.
    MThread_Clean(pool, 0);
    EIS_LOGD(SWITCH_FP, "index %zu, orb img downscale %d, start x %u, y %u, width %d, height %d",
             static_cast<size_t>(handle->count), handle->image.head.downScale, handle->image.head.startX,
             handle->image.head.startY, static_cast<int>(handle->image.head.width),
             static_cast<int>(handle->image.head.height));
    EIS_LOGD(SWITCH_FP, "index %zu, orb result orbCurProc %d", static_cast<size_t>(handle->count),
             static_cast<int>(handle->orbCurProc));

    OrbSubthreadParam& job = handle->job;
    job.maxMatchedNum = handle->maxMatchedNum;
    job.cfg = &handle->cfg;
    job.allocator = handle->allocator;
    job.image = &handle->image;
    // Copies the frame record but not the pixels, since buffer is a pointer. The worker reads
    // those pixels after this function has returned, so the source buffer must stay valid and
    // unchanged until the next wait on worker 0.
    job.frame = *srcFrame;
    job.result = &handle->orbResultList[handle->orbCurProc % kOrbResultSlots];
    job.status = 0;
    job.cameraID = cameraId;
    job.sensorID = sensorId;
    // Names longer than kOrbStreamNameLen - 1 bytes are cut so that the terminator still fits. The
    // characters are copied into the job because the caller's string may be gone when the worker
    // runs.
    const size_t nameLen = std::min(streamName.size(), static_cast<size_t>(kOrbStreamNameLen - 1));
    std::memcpy(job.streamName, streamName.data(), nameLen);
    job.streamName[nameLen] = '\0';
    job.callbackHandle = handle->callbackHandle;
    job.orbprc = handle->orbprc;
    job.request = &handle->request;
    job.reply = &handle->reply;
    job.isRansacOn = handle->isRansacOn;
    job.isRansacSelected = &handle->isRansacSelected;
    job.index = handle->count;
    // Emptied before the worker starts, so a job that ends early leaves a slot with no matches
    // instead of those of an older frame that used the same slot.
    job.result->matchedNum = 0;
    job.result->srcWidth = static_cast<int32_t>(srcFrame->width);
    job.result->srcHeight = static_cast<int32_t>(srcFrame->height);
    uint8_t* request = reinterpret_cast<uint8_t*>(&handle->request);
    for (const ByteRange& r : kRequestClears) std::memset(request + r.offset, 0, r.length);

    // The worker gets a pointer into the handle, not to a local, so the record outlives this call.
    MThread_Boot(pool, 0, OrbSubthreadProc, &job);
    // The counters move on as soon as the job is started. The job already holds its own index and
    // slot pointer, so this does not disturb it, and GetOrbPreProc relies on orbCurProc being one
    // past the newest job.
    handle->count += 1;
    handle->orbCurProc = (handle->orbCurProc + 1) % kOrbResultSlots;
    return RC_OK;
}

// Runs one job on the worker: fits the image buffer to the frame, copies the crop into it, calls
// the matcher and converts its answer into the job's slot. A failed buffer or an empty answer is
// reported through status, and the slot then keeps the zero count set by OrbProcess.
void OrbSubthreadProc(void* userData, int /*workerIndex*/) {
    OrbSubthreadParam* param = static_cast<OrbSubthreadParam*>(userData);
    if (param == nullptr) return;
    param->status = 0;
    const OpenClFrameInfoTag& frame = param->frame;
    OrbImage& image = *param->image;
    OrbImagePosRes pos;
    CalcOrbImagePosRes(frame.width, frame.height, *param->cfg, pos);
    // The buffer is kept while the crop stays the same and rebuilt when the frame size changes. If
    // creation fails, the head is left cleared, so the next job tries again instead of using a
    // missing buffer.
    if (!SameHead(image.head, pos)) {
        DestroyOrbImageBuffer(image, param->allocator);
        const ResultCode rc = CreateOrbImageBuffer(pos, param->allocator, image);
        if (rc != RC_OK) {
            EIS_LOGE("create orb image failed, %d", rc);
            param->status = rc;
            return;
        }
    }

    const uint8_t* src = static_cast<const uint8_t*>(frame.buffer);
    const int srcH = static_cast<int>(frame.height);
    const int srcW = static_cast<int>(frame.width);
    // The frame's stride is narrowed to int for the copy helpers; a value outside 1 to INT32_MAX
    // is handed on as 0.
    const int stride = frame.stride > 0 && frame.stride <= INT32_MAX ? static_cast<int>(frame.stride) : 0;
    const int dstH = static_cast<int>(pos.height);
    const int dstW = static_cast<int>(pos.width);
    const int sx = static_cast<int>(pos.startX);
    const int sy = static_cast<int>(pos.startY);
    StbClock clock;
    // The destination holds width * height bytes, one per pixel, so whichever helper runs must
    // write a single plane of that size. sx and sy select the centred crop within the source.
    if (frame.frameFormat == kOrbFormatNV21) {
        DownSampleAndCropCPUScaleOneNV21(image.buffer, src, srcH, stride, srcW, dstH, dstW, dstW, sx, sy, 0,
                                         frame.frameFormat);
        STB_TIME_LINE("DownSampleAndCropCPUScaleOneNV21", clock);
    } else if (frame.frameFormat == kOrbFormatUYVY) {
        DownSampleAndCropCPUScaleOneUYVY(image.buffer, src, srcH, stride, srcW, dstH, dstW, dstW, sx, sy, 0,
                                         frame.frameFormat);
        STB_TIME_LINE("DownSampleAndCropCPUScaleOneUYVY", clock);
    }

    OrbMatchRequest* request = param->request;
    request->width = pos.width;
    request->height = pos.height;
    // Points at the copy of the buffer record held in the handle's image, which stays in place
    // while the matcher runs.
    request->image = &image.ibuf;
    OrbMatchReply* reply = param->reply;
    // Cleared so that a callback which writes nothing leaves a null pointer and a zero count,
    // which the test after the call catches. Without this, the previous frame's answer could be
    // taken for a new one.
    if (memset_s(reply, sizeof(OrbMatchReply), 0, sizeof(OrbMatchReply)) != EOK) {
        EIS_LOGE("memset failed");
        return;
    }
    param->orbprc(param->callbackHandle, request, sizeof(OrbMatchRequest), reply, sizeof(OrbMatchReply));
    // Success is judged from the reply alone. A frame with no matches is treated like a failed
    // call and sets RC_Error.
    if (reply->matches == nullptr || reply->matchNum < 1) {
        EIS_LOGE("orb process function return error, buffer ptr %p", static_cast<void*>(reply->matches));
        param->status = RC_Error;
        return;
    }
    EIS_LOGD(SWITCH_GENERAL, "ransac index param.isRansacOn: %d, param->index:%d", param->isRansacOn,
             static_cast<int>(param->index));
    // The points are converted and copied into the slot here, so later readers of the slot do not
    // depend on the matcher's memory.
    const int code = ConvertOrbResult(reply->matches, reply->matchNum, srcW, srcH, pos, *param->result);
    EIS_LOGD(SWITCH_FP, "orb result ok, code %d, match num %d", code, param->result->matchedNum);
}

// Answers the slot of the second newest job. After OrbProcess returns, orbCurProc - 1 belongs to
// the job that may still be running, while orbCurProc - 2 was waited for at the start of that
// call. Adding kOrbResultSlots first keeps the index from going below zero: after the first job
// orbCurProc is 1 and the answer is kOrbResultSlots - 1, a slot that still holds zero matches.
int GetOrbPreProc(const ORBHandle* handle) {
    return static_cast<int>((handle->orbCurProc + kOrbResultSlots - 2) % kOrbResultSlots);
}

// Lends a pointer into the handle's ring of slots rather than a copy. Seen from the job just
// started, the matches belong to the frame before it. The slot is reused after kOrbResultSlots - 1
// further OrbProcess calls, and the pointer dies with the handle.
ResultCode UpdateOrbResult(ORBHandle* handle, OpenClFrameInfoTag* resultFrame) {
    if (handle == nullptr) {
        EIS_LOGE("ORBHandle is nullptr");
        return RC_Error;
    }
    if (resultFrame == nullptr) {
        EIS_LOGE("resultFrame is nullptr");
        return RC_Error;
    }
    const int pre = GetOrbPreProc(handle);
    resultFrame->orbResultPointer = &handle->orbResultList[pre];
    EIS_LOGD(
        SWITCH_FP,
        "resultFrame->orbResultPointer %p, GetOrbPreProc(handle) %d, handle->orbResultList[GetOrbPreProc(handle)]: "
        "%p",
        static_cast<void*>(resultFrame->orbResultPointer), pre, static_cast<void*>(&handle->orbResultList[pre]));
    EIS_LOGD(
        SWITCH_FP,
        "resultFrame->orbResultPointer %p, GetOrbPreProc(handle) %d, handle->orbResultList[GetOrbPreProc(handle)]: "
        "%p, matchedNum: %d",
        static_cast<void*>(resultFrame->orbResultPointer), pre, static_cast<void*>(&handle->orbResultList[pre]),
        handle->orbResultList[pre].matchedNum);
    return RC_OK;
}

ResultCode GetOrbResult(uint64_t timestamp, unsigned cameraId, unsigned sensorId, const std::string& streamName,
                        OrbResult** preOrbResult) {
    if (preOrbResult == nullptr) {
        EIS_LOGE("check param failed preOrbResult[%p].", static_cast<void*>(preOrbResult));
        return RC_InvalidArgument;
    }
    EIS_LOGD(SWITCH_FP, "timestamp %llu, cameraID %d, sensorID: %d, name: %s",
             static_cast<unsigned long long>(timestamp), static_cast<int>(cameraId), static_cast<int>(sensorId),
             streamName.c_str());
    return RC_OK;
}

// The image goes first because releasing it needs the allocator stored in the handle. Pointers
// given out by UpdateOrbResult refer to slots inside the handle and are invalid afterwards.
void OrbDestroy(ORBHandle* handle) {
    if (handle == nullptr) return;
    DestroyOrbImageBuffer(handle->image, handle->allocator);
    delete handle;
}

// Picks a centred crop without scaling. The width is limited to the configured maximum and then
// rounded down to a multiple of kOrbWidthAlign; the height is limited but not aligned. A source
// height of 1080 with a limit of 480 gives height 480 and startY (1080 - 480) / 2 = 300. An odd
// remainder is truncated, so the extra row or column falls at the far side.
void CalcOrbImagePosRes(int64_t srcWidth, int64_t srcHeight, const OrbImageCfg& cfg, OrbImagePosRes& out) {
    const int64_t w = std::min<int64_t>(srcWidth, cfg.width) / kOrbWidthAlign * kOrbWidthAlign;
    const int64_t h = std::min<int64_t>(srcHeight, cfg.height);
    out.downScale = 1;
    out.width = static_cast<uint32_t>(std::max<int64_t>(w, 0));
    out.height = static_cast<uint32_t>(std::max<int64_t>(h, 0));
    out.startX = static_cast<uint32_t>(std::max<int64_t>((srcWidth - w) / 2, 0));
    out.startY = static_cast<uint32_t>(std::max<int64_t>((srcHeight - h) / 2, 0));
}

// Fills the image completely or leaves it with a cleared head and a null buffer. It overwrites
// image.buffer without releasing it, so the caller must run DestroyOrbImageBuffer first.
ResultCode CreateOrbImageBuffer(const OrbImagePosRes& pos, const zir_algo_mem_allocator_t* allocator, OrbImage& image) {
    errno_t rc = memcpy_s(&image.head, sizeof(image.head), &pos, sizeof(pos));
    if (rc != EOK) {
        EIS_LOGE("memcpy failed, code %d", rc);
        ClearHead(image.head);
        image.buffer = nullptr;
        return RC_Error;
    }
    EIS_LOGD(SWITCH_FP, "create orb image buffer down scale %d, width %u, height %u, start x %u, y %u", pos.downScale,
             pos.width, pos.height, pos.startX, pos.startY);
    // Widening before the multiplication keeps the size from wrapping in 32 bits: 65536 * 65536
    // would otherwise become 0.
    void* block = iMalloc(static_cast<uint64_t>(pos.width) * pos.height, allocator);
    if (block == nullptr) {
        EIS_LOGE("allocator image buffer failed, allocator %p", static_cast<const void*>(allocator));
        ClearHead(image.head);
        image.buffer = nullptr;
        return RC_OutOfMemory;
    }
    // The matcher is given a zir_ibuf, not the plain address, so a block for which the allocator
    // can supply no such record is useless here and counts as a failure.
    zir_ibuf* ibuf = allocator != nullptr && allocator->get_ibuf != nullptr ? allocator->get_ibuf(block) : nullptr;
    if (ibuf == nullptr) {
        EIS_LOGE("allocator ibuf failed");
        rc = EOK;
    } else {
        rc = memcpy_s(&image.ibuf, sizeof(image.ibuf), ibuf, sizeof(zir_ibuf));
        if (rc != EOK) EIS_LOGE("memcpy failed, code %d", rc);
    }
    // The block does not belong to the image yet, so it is released here; DestroyOrbImageBuffer
    // would not find it.
    if (ibuf == nullptr || rc != EOK) {
        iFree(block, allocator);
        ClearHead(image.head);
        image.buffer = nullptr;
        return RC_Error;
    }
    image.buffer = static_cast<uint8_t*>(block);
    return RC_OK;
}

// Takes the allocator the block came from. The first job gets here with a null buffer, because the
// head of a new handle does not match. Resetting both the pointer and the head keeps the image
// from claiming a released block.
void DestroyOrbImageBuffer(OrbImage& image, const zir_algo_mem_allocator_t* allocator) {
    iFree(image.buffer, allocator);
    image.buffer = nullptr;
    ClearHead(image.head);
}

// Turns the matcher's answer into source frame pixels. A match is four floats, previous x and y
// then current x and y, in 1/64 pixel relative to the crop. With startX 180 and scale 1, a raw
// 6400 becomes 6400 / 64 + 180 = 280. A null list gives zero matches, and the count is capped at
// kOrbMaxMatches, the room in the output arrays.
int ConvertOrbResult(const float* matches, int matchNum, int srcWidth, int srcHeight, const OrbImagePosRes& pos,
                     OrbResult& out) {
    const int n = matches != nullptr ? std::max(0, std::min(matchNum, kOrbMaxMatches)) : 0;
    const float sx = static_cast<float>(pos.startX);
    const float sy = static_cast<float>(pos.startY);
    const float scale = static_cast<float>(pos.downScale);
    const float w = static_cast<float>(srcWidth);
    const float h = static_cast<float>(srcHeight);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const float* m = matches + 4 * static_cast<size_t>(i);
        const float px = (m[0] / 64.0f + sx) * scale;
        const float py = (m[1] / 64.0f + sy) * scale;
        const float cx = (m[2] / 64.0f + sx) * scale;
        const float cy = (m[3] / 64.0f + sy) * scale;
        // Both ends must lie strictly inside the frame, so a coordinate of exactly 0 or w is
        // dropped. NaN fails these comparisons and is dropped too.
        const bool inside = px > 0.0f && px < w && py > 0.0f && py < h && cx > 0.0f && cx < w && cy > 0.0f && cy < h;
        if (!inside) {
            EIS_LOGW(
                "i %d, start x %u, y %u, downscale %d, w %u, h %u, prex %f(%f), prey %f(%f), curx %f(%f), cury "
                "%f(%f)",
                i, pos.startX, pos.startY, pos.downScale, static_cast<unsigned>(srcWidth),
                static_cast<unsigned>(srcHeight), px, m[0], py, m[1], cx, m[2], cy, m[3]);
            continue;
        }
        if (i == 1) {
            EIS_LOGD(SWITCH_FP,
                     "i %d, start x %u, y %u, downscale %d, w %d, \t\t\t\t    h %d, prex %f(%f), prey %f(%f), curx "
                     "%f(%f), cury %f(%f)",
                     i, pos.startX, pos.startY, pos.downScale, srcWidth, srcHeight, px, m[0], py, m[1], cx, m[2], cy,
                     m[3]);
        }
        // The four arrays share the index k, which advances for kept matches alone, so the output
        // has no gaps and a pair stays together.
        out.preX[k] = px;
        out.preY[k] = py;
        out.curX[k] = cx;
        out.curY[k] = cy;
        ++k;
    }
    out.matchedNum = k;
    EIS_LOGD(SWITCH_FP, "select orb match point from %d to %d", matchNum, k);
    return 0;
}

// Searches for the homography that most pairs agree with and keeps the pairs that fit it,
// compacted in place. The returns before the end of the search leave result and *found untouched,
// so a caller that reads *found must set it beforehand.
void FilterOrbKPByRansac(OrbResult& result, bool* found) {
    StbClock clock;
    // matchedNum comes with the record; more than the arrays hold is taken as full.
    const int n = std::max(0, std::min(result.matchedNum, kOrbMaxMatches));
    EIS_LOGD(SWITCH_GENERAL, "Number of Feature Points Before ransac: %d", n);
    // Exactly 20 pairs also skip the search; 21 is the smallest count that runs it.
    if (n <= kRansacMinInliers) {
        EIS_LOGD(SWITCH_GENERAL, "too few ORB points to run ransac, early returned.");
        return;
    }
    int status = 0;
    MbrMatchPair* pairs = MbrMatchPairInit(status, n);
    if (status != 0) {
        EIS_LOGE("MbrMatchPairInit error");
        MbrMatchPairdestroy(pairs);
        return;
    }
    for (int i = 0; i < n; ++i) {
        pairs->x1[i] = result.preX[i];
        pairs->y1[i] = result.preY[i];
        pairs->x2[i] = result.curX[i];
        pairs->y2[i] = result.curY[i];
    }
    MbrRansacParams params;
    ParamsIni(&params);
    // Set after ParamsIni so that the defaults do not replace it.
    params.reprojThreshold = kRansacThreshold;

    // One row of n mask bytes is reserved per possible iteration, so the best mask can be found
    // again by its iteration number without copying. With 500 pairs, 2000 iterations would take
    // 1,000,000 bytes. The product is formed in 64 bits.
    const int64_t maskBytes = static_cast<int64_t>(params.maxIters) * n;
    if (params.maxIters <= 0 || maskBytes <= 0) {
        EIS_LOGE("sz is less than zero.");
        MbrMatchPairdestroy(pairs);
        return;
    }
    int32_t* counts = new (std::nothrow) int32_t[static_cast<size_t>(params.maxIters)]();
    uint8_t* masks = new (std::nothrow) uint8_t[static_cast<size_t>(maskBytes)];
    if (counts == nullptr || masks == nullptr) {
        EIS_LOGE("malloc error\n");
        delete[] counts;
        delete[] masks;
        MbrMatchPairdestroy(pairs);
        return;
    }

    // The state restarts from the same seed on each call, so no random state carries over from the
    // frame before.
    uint64_t state = kRansacSeed;
    float h[9] = {0.0f};
    float errorSum = 0.0f;
    int best = 0;
    bool isFound = false;
    int bestIter = 0;
    int niters = params.maxIters;
    // niters can shrink while the loop runs. It must not rise above params.maxIters, because
    // counts and masks have just that many rows.
    for (int iter = 0; iter < niters; ++iter) {
        uint8_t* mask = masks + static_cast<size_t>(iter) * n;
        std::memset(mask, 0, static_cast<size_t>(n));
        if (RunRANSAC(pairs, h, mask, counts, nullptr, state, iter, params, errorSum) < 0) {
            EIS_LOGE("iter = %d RunRANSAC return error!\n", iter);
            delete[] counts;
            delete[] masks;
            MbrMatchPairdestroy(pairs);
            return;
        }
        const int inliers = counts[iter];
        // A tie keeps the earlier model because the comparison is strict. A better model lowers
        // the iterations still needed: with 80 inliers of 100 the outlier share passed on is 0.2,
        // and a sample of four pairs is then free of outliers with a chance of about 0.8 to the
        // fourth power, 0.41.
        if (inliers > best && inliers >= kRansacMinInliers) {
            niters = RANSACUpdateNumIters(params.confidence, static_cast<float>(n - inliers) / static_cast<float>(n), 4,
                                          niters);
            best = inliers;
            isFound = true;
            bestIter = iter;
        }
    }
    // Without a model of enough inliers the pairs stay as they were. Otherwise the mask of the
    // best iteration decides, not h, which later iterations may have overwritten.
    if (isFound) {
        const uint8_t* mask = masks + static_cast<size_t>(bestIter) * n;
        int k = 0;
        for (int i = 0; i < n; ++i) {
            if (mask[i] != 1) continue;
            // k does not exceed i, so copying forward within the same arrays cannot overwrite a
            // pair that is still to be read. Entries from the new matchedNum on keep old values
            // and must not be used.
            result.preX[k] = result.preX[i];
            result.preY[k] = result.preY[i];
            result.curX[k] = result.curX[i];
            result.curY[k] = result.curY[i];
            ++k;
        }
        result.matchedNum = k;
    }
    if (found != nullptr) *found = isFound;
    EIS_LOGD(SWITCH_GENERAL, "Number of Feature Points After ransac: %d", result.matchedNum);
    STB_TIME_LINE("FilterOrbKPByRansac", clock);
    delete[] counts;
    delete[] masks;
    MbrMatchPairdestroy(pairs);
}
