// Luma copies of a crop out of an NV21 or UYVY frame into the ORB front end's image buffer.
#include <algorithm>
#include <cstdint>

#include "core/orb/ORBProcess.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

// Bytes per source row: UYVY carries two bytes per pixel, luma the odd one.
int64_t RowPitch(int srcStride, int frameFormat) {
    // The stride is widened before it is doubled, so a large UYVY stride cannot overflow int. A
    // stride of 1920 gives a row of 3840 bytes for UYVY and 1920 for any other format.
    return frameFormat == kOrbFormatUYVY ? 2 * static_cast<int64_t>(srcStride) : srcStride;
}

void LogCopy(const char* func, int srcHeight, int srcStride, int srcWidth, int dstHeight, int dstStride, int dstWidth,
             int startX, int startY, int frameFormat) {
    // Runs ahead of the argument checks in each entry point, so rejected sizes still reach the
    // log, under the entry point's own name.
    EIS_LOGD_IN(SWITCH_GENERAL, func, "dst w: %d, h: %d, s: %d.", dstWidth, dstHeight, dstStride);
    EIS_LOGD_IN(SWITCH_GENERAL, func, "src w: %d, h: %d, s: %d.", srcWidth, srcHeight, srcStride);
    EIS_LOGD_IN(SWITCH_GENERAL, func, "start w: %d, h: %d.", startX, startY);
    EIS_LOGD_IN(SWITCH_GENERAL, func, "frameFormat: %d.", frameFormat);
}

// The crop checks, then the buffers: every source read lies in srcHeight rows of the row pitch (stride at least
// the width), every write in dstHeight rows of dstStride.
bool CropFits(const char* func, const uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth,
              int dstHeight, int dstStride, int dstWidth, int startX, int startY) {
    // With srcHeight 0 the upper limit is -1, so an empty source is refused here too.
    if (startY < 0 || startY > srcHeight - 1) {
        EIS_LOGE_IN(func, "invalidate startH[%d].", startY);
        return false;
    }
    // endY is one past the last row and is summed in 64 bits, so a huge dstHeight cannot wrap.
    // With srcHeight 1080 and startY 1000, a dstHeight of 80 ends at 1080 and passes, 81 fails. A
    // dstHeight of 0 passes from startY 1 on, and the row loops then do nothing.
    const int64_t endY = static_cast<int64_t>(startY) + dstHeight;
    if (endY < 1 || endY > srcHeight) {
        EIS_LOGE_IN(func, "invalidate startH[%d].", startY);
        return false;
    }
    if (startX < 0 || startX > srcWidth - 1) {
        EIS_LOGE_IN(func, "invalidate startW[%d].", startX);
        return false;
    }
    const int64_t endX = static_cast<int64_t>(startX) + dstWidth;
    if (endX < 1 || endX > srcWidth) {
        EIS_LOGE_IN(func, "invalidate startW[%d].", startX);
        return false;
    }
    // A destination stride of at least the width keeps the written rows apart and lets a row's
    // stride serve as its memory limit in CopyRowsPlain.
    if (srcStride < srcWidth || dstStride < dstWidth || dst == nullptr || src == nullptr) {
        EIS_LOGE_IN(func, "invalidate buffer, src %p stride %d width %d, dst %p stride %d width %d.",
                    static_cast<const void*>(src), srcStride, srcWidth, static_cast<const void*>(dst), dstStride,
                    dstWidth);
        return false;
    }
    return true;
}

int CopyRowsPlain(const char* func, uint8_t* dst, const uint8_t* src, int srcStride, int dstHeight, int dstStride,
                  int dstWidth, int startX, int startY) {
    for (int r = 0; r < dstHeight; ++r) {
        // Byte offsets are formed in 64 bits; one byte is one pixel here, so startX is added
        // unscaled.
        const uint8_t* from = src + (static_cast<int64_t>(startY) + r) * srcStride + startX;
        uint8_t* to = dst + static_cast<int64_t>(r) * dstStride;
        // The limit is the full stride but the count is the crop width, so padding bytes after
        // each row keep their old content. A failure stops the copy with the earlier rows already
        // written.
        const errno_t rc = memcpy_s(to, static_cast<size_t>(dstStride), from, static_cast<size_t>(dstWidth));
        if (rc != EOK) {
            EIS_LOGE_IN(func, "memcpy error!");
            return -1;
        }
    }
    return 0;
}

int CopyRowsOdd(uint8_t* dst, const uint8_t* src, int srcStride, int dstHeight, int dstStride, int dstWidth, int startX,
                int startY) {
    // The format is fixed, not taken from the caller, because the two-byte step below fits no
    // other row pitch.
    const int64_t pitch = RowPitch(srcStride, kOrbFormatUYVY);
    for (int r = 0; r < dstHeight; ++r) {
        // Pixels lie as U Y V Y, so the luma of pixel x is byte 2x + 1: a startX of 3 begins at
        // byte 7 of the row.
        const uint8_t* row = src + (static_cast<int64_t>(startY) + r) * pitch + 2 * static_cast<int64_t>(startX) + 1;
        uint8_t* to = dst + static_cast<int64_t>(r) * dstStride;
        for (int j = 0; j < dstWidth; ++j) to[j] = row[2 * static_cast<int64_t>(j)];
    }
    return 0;
}

}  // namespace

int DownSampleAndCropCPUScaleOneNV21(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth,
                                     int dstHeight, int dstStride, int dstWidth, int startX, int startY,
                                     int /*downScale*/, int frameFormat) {
    // frameFormat is logged but has no say in the copy: this entry point reads one byte per pixel
    // whatever it holds.
    LogCopy(__func__, srcHeight, srcStride, srcWidth, dstHeight, dstStride, dstWidth, startX, startY, frameFormat);
    if (!CropFits(__func__, dst, src, srcHeight, srcStride, srcWidth, dstHeight, dstStride, dstWidth, startX, startY)) {
        return -1;
    }
    return CopyRowsPlain(__func__, dst, src, srcStride, dstHeight, dstStride, dstWidth, startX, startY);
}

int DownSampleAndCropCPUScaleOneUYVY(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth,
                                     int dstHeight, int dstStride, int dstWidth, int startX, int startY,
                                     int /*downScale*/, int frameFormat) {
    // As in the NV21 variant, frameFormat goes to the log alone; the copy takes the odd bytes
    // regardless.
    LogCopy(__func__, srcHeight, srcStride, srcWidth, dstHeight, dstStride, dstWidth, startX, startY, frameFormat);
    if (!CropFits(__func__, dst, src, srcHeight, srcStride, srcWidth, dstHeight, dstStride, dstWidth, startX, startY)) {
        return -1;
    }
    return CopyRowsOdd(dst, src, srcStride, dstHeight, dstStride, dstWidth, startX, startY);
}

int DownSampleAndCropCPUScaleOne(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth,
                                 int dstHeight, int dstStride, int dstWidth, int startX, int startY, int /*downScale*/,
                                 int frameFormat) {
    LogCopy(__func__, srcHeight, srcStride, srcWidth, dstHeight, dstStride, dstWidth, startX, startY, frameFormat);
    if (!CropFits(__func__, dst, src, srcHeight, srcStride, srcWidth, dstHeight, dstStride, dstWidth, startX, startY)) {
        return -1;
    }
    // Any format other than UYVY falls through to the plain copy, as one luma byte per pixel.
    if (frameFormat == kOrbFormatUYVY) {
        return CopyRowsOdd(dst, src, srcStride, dstHeight, dstStride, dstWidth, startX, startY);
    }
    return CopyRowsPlain(__func__, dst, src, srcStride, dstHeight, dstStride, dstWidth, startX, startY);
}

int DownSampleAndCropCPU(uint8_t* dst, const uint8_t* src, int srcHeight, int srcStride, int srcWidth, int dstHeight,
                         int dstStride, int dstWidth, int startX, int startY, int downScale, int frameFormat) {
    LogCopy(__func__, srcHeight, srcStride, srcWidth, dstHeight, dstStride, dstWidth, startX, startY, frameFormat);
    // An empty size counts as success and is tested ahead of the pointers, so null buffers pass
    // with it. It also keeps srcHeight - 1 and srcWidth - 1 at 0 or more, which std::clamp needs
    // for a valid range.
    if (dstHeight <= 0 || dstWidth <= 0 || srcHeight <= 0 || srcWidth <= 0) return 0;
    if (srcStride < srcWidth || dstStride < dstWidth || dst == nullptr || src == nullptr) {
        EIS_LOGE("invalidate buffer, src %p stride %d width %d, dst %p stride %d width %d.",
                 static_cast<const void*>(src), srcStride, srcWidth, static_cast<const void*>(dst), dstStride,
                 dstWidth);
        return -1;
    }
    const bool uyvy = frameFormat == kOrbFormatUYVY;
    const int64_t pitch = RowPitch(srcStride, frameFormat);
    const int64_t s = downScale;
    for (int r = 0; r < dstHeight; ++r) {
        // Nearest sampling without averaging; startY counts in scaled-down rows. With downScale 2
        // and startY 10, output row 3 reads source row 26. A crop reaching past the frame is not
        // refused but repeats the edge row: with srcHeight 20 the same read takes row 19.
        const int64_t row = std::clamp<int64_t>(s * (static_cast<int64_t>(startY) + r), 0, srcHeight - 1);
        uint8_t* to = dst + static_cast<int64_t>(r) * dstStride;
        for (int j = 0; j < dstWidth; ++j) {
            // Columns follow the same rule, so a negative position reads column 0.
            const int64_t col = std::clamp<int64_t>(s * startX + j * s, 0, srcWidth - 1);
            to[j] = uyvy ? src[row * pitch + 2 * col + 1] : src[row * pitch + col];
        }
    }
    return 0;
}
