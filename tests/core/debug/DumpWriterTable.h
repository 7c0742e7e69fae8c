// The table every CSV writer test runs over: a writer, its switch, file, header rule, header and row.
#ifndef RUVOV3_TESTS_CORE_DEBUG_DUMPWRITERTABLE_H
#define RUVOV3_TESTS_CORE_DEBUG_DUMPWRITERTABLE_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/STBHeader.h"

namespace dumptest {

// When a writer's header is due.
enum class Rule {
    K0,
    KImg,
    KImgPlus1,
    KImgPlus8,
    GyroPending,
    GyroCnt0,
    OisCnt0,
    FrameCnt0,
    OriginCnt0,
    FrontHeader,
    WarpStdHeader
};

struct WriterCase {
    const char* name;
    int switchByte;
    const char* suffix;  // file "7_5_9_d2_<suffix>.csv"
    Rule rule;
    std::function<void(_stb_header_t*)> call;
    const char* header;       // without its newline
    const char* row;          // without its newline; "{k}" stands for the stream's k, "{k-1}" for k - 1
    const char* openMessage;  // null: a writer silent when its file cannot be opened; "{path}" the file's path
};
inline void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// Sets the stream so that the case's header rule holds (due) or does not.
inline void ApplyRule(_stb_header_t* stb, Rule rule, bool due) {
    stb->k = 5;  // no k rule holds at 5 with img_num 2
    stb->gyroDumpHeaderPending = 0;
    stb->oisDumpCnt = 3;
    stb->frameDumpCnt = 3;
    stb->gyroDumpCnt = 3;
    stb->gyroOriginDumpCnt = 3;
    stb->isFrontHistoryHeader = 0;
    stb->isGyroWarpStdHeader = 0;
    if (!due) return;
    switch (rule) {
        case Rule::K0:
            stb->k = 0;
            break;
        case Rule::KImg:
            stb->k = 2;
            break;
        case Rule::KImgPlus1:
            stb->k = 3;
            break;
        case Rule::GyroPending:
            stb->gyroDumpHeaderPending = 1;
            break;
        case Rule::OisCnt0:
            stb->oisDumpCnt = 0;
            break;
        case Rule::FrameCnt0:
            stb->frameDumpCnt = 0;
            break;
        case Rule::KImgPlus8:
            stb->k = 10;
            break;
        case Rule::GyroCnt0:
            stb->gyroDumpCnt = 0;
            break;
        case Rule::OriginCnt0:
            stb->gyroOriginDumpCnt = 0;
            break;
        case Rule::FrontHeader:
            stb->isFrontHistoryHeader = 1;
            break;
        case Rule::WarpStdHeader:
            stb->isGyroWarpStdHeader = 1;
            break;
    }
}

inline std::string RowFor(const WriterCase& c, int k) {
    std::string row = c.row;
    size_t at = row.find("{k-1}");
    if (at != std::string::npos) row.replace(at, 5, std::to_string(k - 1));
    at = row.find("{k}");
    if (at != std::string::npos) row.replace(at, 3, std::to_string(k));
    return row + "\n";
}

// The families of writers, defined beside their own tests.
std::vector<WriterCase> UncalledCases();
std::vector<WriterCase> PathStageCases();
std::vector<WriterCase> TrackingDisplayCases();
std::vector<WriterCase> TrackingHostCases();
std::vector<WriterCase> TrackingCases();
std::vector<WriterCase> TrackingStageCases();

}  // namespace dumptest

#endif
