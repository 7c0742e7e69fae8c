// ORB front end: crops a centred luma image out of an interface frame, runs the host matcher on worker 0 and
// converts its matches into the frame's matched pairs; the RANSAC filter of matched pairs.
#ifndef RUVOV3_CORE_ORB_ORBPROCESS_H
#define RUVOV3_CORE_ORB_ORBPROCESS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/eis/OrbResult.h"
#include "ruvov3.h"

constexpr int kOrbResultSlots = 50;  // result slots used in turn
constexpr uint32_t kOrbMinImageSide = 128;
constexpr uint32_t kOrbWidthAlign = 128;  // luma width is a multiple of this
constexpr int64_t kOrbMinFrameSide = 513;
constexpr int64_t kOrbMaxFrameSide = 10239;
constexpr int kOrbStreamNameLen = 64;  // stream name kept with a job, cut to fit
constexpr int32_t kOrbFormatNV21 = 0;
constexpr int32_t kOrbFormatUYVY = 4;

// Largest luma image handed to the matcher.
struct OrbImageCfg {
    uint32_t width;
    uint32_t height;
};

// Crop of the luma image in the source frame (20 bytes); downScale is always 1.
struct OrbImagePosRes {
    int32_t downScale;
    uint32_t startX;
    uint32_t startY;
    uint32_t width;
    uint32_t height;
};

// Head, luma buffer (width x height bytes, stride = width, from the host allocator) and the buffer's image record.
struct OrbImage {
    OrbImagePosRes head;  // all zero while there is no buffer
    uint8_t* buffer;
    zir_ibuf ibuf;
};

// Job record of worker 0: written by the host thread only after worker 0's previous job has been waited for.
struct OrbSubthreadParam {
    uint32_t maxMatchedNum;
    const OrbImageCfg* cfg;
    const zir_algo_mem_allocator_t* allocator;
    OrbImage* image;
    OpenClFrameInfoTag frame;  // copy of the source frame; its image stays the host's
    OrbResult* result;         // slot the job writes
    int32_t status;            // outcome of the job, read by nobody
    uint32_t cameraID;
    uint32_t sensorID;
    char streamName[kOrbStreamNameLen];
    void* callbackHandle;
    OrbMatchFunc orbprc;
    OrbMatchRequest* request;
    OrbMatchReply* reply;
    uint8_t isRansacOn;
    uint8_t* isRansacSelected;
    uint64_t index;  // job index
};

// One creator's front end: one zero-filled block.
struct ORBHandle {
    uint64_t count;  // jobs started so far
    uint32_t maxMatchedNum;
    OrbImageCfg cfg;
    OrbImage image;  // head zero until the first job
    const OrbThreadRecord* thread;
    void* callbackHandle;
    OrbMatchFunc orbprc;
    const zir_algo_mem_allocator_t* allocator;
    OrbSubthreadParam job;
    OrbResult orbResultList[kOrbResultSlots];
    uint32_t orbCurProc;  // slot the next job writes
    alignas(8) OrbMatchRequest request;
    alignas(8) OrbMatchReply reply;
    uint8_t isRansacOn;
    uint8_t isRansacSelected;  // 0; nothing writes it
};

static_assert(sizeof(OrbImagePosRes) == 20, "OrbImagePosRes is 20 bytes");
static_assert(sizeof(OrbImageCfg) == 8, "OrbImageCfg is two words");

// RC_InvalidArgument for a null record, a size other than 72, a null thread, callback handle, allocator or
// matcher, or a maximum side below 128.
ResultCode CheckOrbInitParam(const OrbInitParam* param, size_t size);
// The new handle (its 50 slots empty), or null when the record is refused or memory runs out.
ORBHandle* OrbInit(const OrbInitParam* param, size_t size);
// RC_InvalidArgument for a null handle or frame; RC_Error for a side outside 513 .. 10239 or no image.
ResultCode CheckOrbProcessParam(const ORBHandle* handle, const OpenClFrameInfoTag* srcFrame);
// Waits for worker 0, clears the next slot (frame size in, no matches), starts the frame's job on worker 0 and
// answers RC_OK before the job has run; RC_InvalidArgument when the check fails. The frame's image must stay valid
// until the job has finished (the next call, or a wait for worker 0).
ResultCode OrbProcess(ORBHandle* handle, const OpenClFrameInfoTag* srcFrame, unsigned cameraId, unsigned sensorId,
                      const std::string& streamName);
// The worker-0 job (an MThreadJob over an OrbSubthreadParam): crop, luma copy, matcher, conversion.
void OrbSubthreadProc(void* param, int workerIndex);
// Slot of the job started before the latest: (orbCurProc + 48) mod 50.
int GetOrbPreProc(const ORBHandle* handle);
// Points resultFrame at the last finished slot; RC_Error for a null handle or frame.
ResultCode UpdateOrbResult(ORBHandle* handle, OpenClFrameInfoTag* resultFrame);
// Tests the address and logs; writes nothing (there is no result store behind it).
ResultCode GetOrbResult(uint64_t timestamp, unsigned cameraId, unsigned sensorId, const std::string& streamName,
                        OrbResult** preOrbResult);
// Frees the luma buffer, clears its head and frees the handle; a null handle is ignored. Does not wait: the caller
// has waited for worker 0 (or released the pool) first, so no job of the handle is running.
void OrbDestroy(ORBHandle* handle);

// Centred crop: width min(frame width, max width) rounded down to a multiple of 128, height min(frame height,
// max height), start (frame - crop) / 2 rounded down, down-scale 1.
void CalcOrbImagePosRes(int64_t srcWidth, int64_t srcHeight, const OrbImageCfg& cfg, OrbImagePosRes& out);
// Takes the head and a width x height buffer with its image record from the allocator. On any failure the image
// is left without a buffer and with a zero head, so the next job creates it again.
ResultCode CreateOrbImageBuffer(const OrbImagePosRes& pos, const zir_algo_mem_allocator_t* allocator, OrbImage& image);
// Frees the buffer when present and zeroes the head.
void DestroyOrbImageBuffer(OrbImage& image, const zir_algo_mem_allocator_t* allocator);
// The first min(matchNum, 1200) matches (1/64 luma pixel) in source pixels; a match outside the open source frame
// is dropped. Answers 0.
int ConvertOrbResult(const float* matches, int matchNum, int srcWidth, int srcHeight, const OrbImagePosRes& pos,
                     OrbResult& out);

// Luma copies of a crop into dst (destination height rows of destination width bytes at the destination stride).
// The source holds srcHeight rows of srcStride bytes (NV21 luma) or 2 x srcStride bytes (UYVY, luma the odd byte),
// srcStride counting pixels in both. A crop outside the source, a stride below the width or a null buffer copies
// nothing and answers -1; 0 after a copy.
int DownSampleAndCropCPUScaleOneNV21(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth,
                                     int dstHeight, int dstStride, int dstWidth, int startX, int startY, int downScale,
                                     int frameFormat);
int DownSampleAndCropCPUScaleOneUYVY(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth,
                                     int dstHeight, int dstStride, int dstWidth, int startX, int startY, int downScale,
                                     int frameFormat);
// The two above by format (4 UYVY, any other plain bytes).
int DownSampleAndCropCPUScaleOne(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth,
                                 int dstHeight, int dstStride, int dstWidth, int startX, int startY, int downScale,
                                 int frameFormat);
// Down-scale s: destination (r, j) takes source row s (startY + r) and column s startX + j s, each clamped into
// the image; no crop checks, a destination side of 0 or less copies nothing.
int DownSampleAndCropCPU(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth, int dstHeight,
                         int dstStride, int dstWidth, int startX, int startY, int downScale, int frameFormat);

// RANSAC homography filter: keeps the pairs that agree with the best previous-to-current model of at least 20
// inliers (reprojection threshold 100 pixels). *found is written true or false once the search ran; it is left as
// it came on an early return (20 pairs or fewer, no memory, no usable subset), so callers set it first. matchedNum
// is taken as at most 1,200.
void FilterOrbKPByRansac(OrbResult& result, bool* found);

#endif
