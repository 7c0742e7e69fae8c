// Binary dumps: the per-stream warp-grid file, the match-record file and the per-frame source images.
#include "core/debug/EisBinaryDump.h"

#include <cstring>

#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "platform/securec/securec.h"

namespace {
int CloseDumpFile(FILE* fp) {
    if (fp == nullptr) return 0;
    std::fflush(fp);
    return std::fclose(fp);
}

// The frame dump's view of the host's descriptor: time stamp (int64) and width, height (int32) in its first 16
// bytes; the bytes written are the ibufSize bytes behind ibuf. The descriptor carries no stride or format: the
// line prints the width as the stride and the stream's UYVY flag.
struct SrcFrameView {
    int64_t timeStamp;
    int32_t width;
    int32_t height;
    const void* data;
    uint64_t size;
};
SrcFrameView ViewOf(const BufferInfo& buffer) {
    SrcFrameView v{};
    std::memcpy(&v.timeStamp, buffer.hostData, sizeof(v.timeStamp));
    std::memcpy(&v.width, buffer.hostData + 8, sizeof(v.width));
    std::memcpy(&v.height, buffer.hostData + 12, sizeof(v.height));
    v.data = buffer.ibuf;
    v.size = buffer.ibufSize;
    return v;
}
}  // namespace

void OpenWarpGridFile(const char* name, int imgNum, FILE** out) {
    if (g_dump[DUMP_GRID] == 0 || out == nullptr || name == nullptr) return;
    char path[EisDump::kPathMax];
    if (!EisDump::FolderPath(EIS_DUMP_SITE, EisDump::kPlain, path, "%s_d%d_grid.bin", name, imgNum)) return;
    // Opening again on the same record must not leak the earlier handle.
    (void)CloseDumpFile(*out);
    *out = std::fopen(path, "wb");
}

void SaveWarpGridToFile(_stb_header_t* stb, int delay, long long warpTime) {
    if (g_dump[DUMP_GRID] == 0 || stb == nullptr || stb->gridFile == nullptr) return;
    if (stb->frameRing == nullptr || stb->gyro_block_diff == nullptr) return;  // a stream without its buffers
    // StbFrameBack keeps any delay inside the 280-entry ring.
    const StbFrameInfo* frame = StbFrameBack(stb, delay);
    const int64_t time = warpTime;
    const int32_t wnum = frame->gyro_grid_wnum;
    const int32_t hnum = frame->gyro_grid_hnum;
    std::fwrite(&time, sizeof(time), 1, stb->gridFile);
    std::fwrite(&wnum, sizeof(wnum), 1, stb->gridFile);
    std::fwrite(&hnum, sizeof(hnum), 1, stb->gridFile);
    std::fwrite(stb->gyro_block_diff, sizeof(float), kStbBlockFloats, stb->gridFile);
}

int CloseWarpGridFile(FILE* fp) { return CloseDumpFile(fp); }

void OpenFPFile(const char* name, int delay, FILE** out) {
    if (g_dump[DUMP_FEATURE_POINT] == 0 || out == nullptr || name == nullptr) return;
    EIS_LOGD(SWITCH_GENERAL, "open g_dump.featurePoint success");
    char path[EisDump::kPathMax];
    if (!EisDump::FolderPath(EIS_DUMP_SITE, EisDump::kPlain, path, "delay_%d_%s_fp.bin", delay, name)) return;
    (void)CloseDumpFile(*out);
    *out = std::fopen(path, "wb");
    if (*out == nullptr) EIS_LOGE("open %s failed", path);
}

void SaveFPToFile(_stb_header_t* stb, const OrbResult* pairs) {
    if (g_dump[DUMP_FEATURE_POINT] == 0) return;
    EIS_LOGD(SWITCH_GENERAL, "save g_dump.featurePoint success");
    if (pairs == nullptr || stb == nullptr || stb->fpFile == nullptr) {
        EIS_LOGW("fail to get featurePointFd");
        return;
    }
    std::fwrite(pairs, sizeof(OrbResult), 1, stb->fpFile);
}

int CloseFPFile(FILE* fp) { return CloseDumpFile(fp); }

void DumpSrcFrameBuffer(_stb_header_t* stb, const BufferInfo* buffer) {
    if (buffer == nullptr || g_dump[DUMP_FRAME] == 0) return;
    const SrcFrameView v = ViewOf(*buffer);
    EIS_LOGD(SWITCH_GENERAL,
             "[s%d]stb->k:%d,stb->img_num:%d,imgBuffer timeStamp:%lld,w:%d,h:%d,stride:%d,ibufSize:%d,isUYVY:%d",
             stb->streamFormat, stb->k, stb->img_num, static_cast<long long>(v.timeStamp), v.width, v.height, v.width,
             static_cast<int>(v.size), stb->isUYVY != 0 ? 1 : 0);
    char path[EisDump::kPathMax];
    const int ret =
        sprintf_s(path, sizeof(path), "%s%s_d%d_%lld_%dx%d_%04d.yuv", EisDump::Directory(), stb->eisDebugSaveName,
                  stb->img_num, static_cast<long long>(v.timeStamp), v.width, v.height, stb->k);
    if (ret < 0) {
        // A cut path would name another file: nothing is opened.
        EIS_LOGE("Failed to open file %s", path);
        return;
    }
    FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr) {
        EIS_LOGE("Failed to open file %s", path);
        return;
    }
    if (v.data == nullptr) {
        EIS_LOGE("srcIBuff2 is nullptr.");
    } else if (v.size == 0) {
        EIS_LOGE("ibufSize is 0, nothing written.");
    } else {
        std::fwrite(v.data, 1, v.size, fp);
    }
    std::fclose(fp);
}

void InitDumpFrameParam(_stb_header_t* stb, int side) {
    // Nothing writes, closes or frees the delay-line files and caches, so none are prepared.
    (void)stb;
    (void)side;
}
