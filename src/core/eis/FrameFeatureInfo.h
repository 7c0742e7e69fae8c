// Per-frame inputs of the 2-D translation path: matched points, warped copies, rotations, lens and video values.
#ifndef RUVOV3_CORE_EIS_FRAMEFEATUREINFO_H
#define RUVOV3_CORE_EIS_FRAMEFEATUREINFO_H

#include <cstdint>
#include <vector>

#include "common/LoopTable.h"
#include "core/STBHeaderNewParam.h"
#include "core/eis/OrbResult.h"
#include "core/eis/QptParam.h"

struct StbFrameInfo;

// Lists hold the newest entries of their group, oldest first; EraseDelayBuffer drops the oldest.
class FrameFeatureInfo {
  public:
    static constexpr unsigned kOisValuesPerFrame = 96;  // 32 grid rows x (x, y, ORC)
    static constexpr int kRowRotValues = 96;            // 32 grid rows x (x, y, z)
    enum EraseGroup { kEraseAll = 0, kEraseFrame = 1, kEraseLens = 2, kEraseVideo = 4, kEraseMode = 5 };

    FrameFeatureInfo(int32_t imgNum, int32_t oisDelayIn, int32_t gridRowsIn, QptParam* qptParamIn, bool isSuperMode);
    ~FrameFeatureInfo() = default;
    FrameFeatureInfo(const FrameFeatureInfo&) = delete;
    FrameFeatureInfo& operator=(const FrameFeatureInfo&) = delete;

    void UpdateRawRotInfoAndKp(const std::vector<double>& rawRot, StbFrameInfo* frame,
                               const std::vector<FeaturePoint>& kp1, const std::vector<FeaturePoint>& kp2,
                               bool isRansacOn, bool isRansacSelected, int32_t ois2Gyro);
    // The same with the point lists moved in: kp1 and kp2 come back holding the storage of dropped entries (room
    // for a frame's most matches), their values unspecified.
    void TakeRawRotInfoAndKp(const std::vector<double>& rawRot, StbFrameInfo* frame, std::vector<FeaturePoint>& kp1,
                             std::vector<FeaturePoint>& kp2, bool isRansacOn, bool isRansacSelected, int32_t ois2Gyro);
    void EraseDelayBuffer(int32_t group, int32_t n);
    void UpdateLenInfo(float focal, float lensCur, float lensSmooth, float width, float height);
    void UpdateOISInfo(const double* ois);
    void UpdateVideoInfo(int32_t luxIdx, float rsTime, int32_t fps, int32_t dynamicFps);
    void UpdateEisModeParam(int32_t mode, bool flag, float value);
    void UpdateSmoothRotAndCropRatio(const double* p, int32_t stride);
    void UpdateFeatureFilterParam(const STBHeaderNewParamTag* param);

    int32_t k = 0;  // frames taken in by UpdateRawRotInfoAndKp
    bool isSuperEIS;
    uint8_t transFixedLatch = 0;
    int32_t transFixedHoldCnt = 0;
    int32_t featureThresh = 40;
    float stdFactor = 1.5f;
    int32_t oisDelay = 0;
    int32_t delayBuffer = 0;      // depth of the frame group
    int32_t delayPrevBuffer = 0;  // depth of the lens group
    int32_t gridRows = 0;         // rows of rotRes and orotRes
    int32_t osqpIdx = 0;
    QptParam* qptParam;                                 // not owned
    std::vector<std::vector<FeaturePoint>> keyPoints1;  // per frame: reference points of the pairs
    std::vector<std::vector<FeaturePoint>> keyPoints2;  // per frame: current points
    std::vector<std::vector<FeaturePoint>> keyPointsWarpped1;
    std::vector<std::vector<FeaturePoint>> keyPointsWarpped2;
    std::vector<std::vector<FeaturePoint>> keyPointsAux1;  // per frame: placeholders only, one a pair
    std::vector<std::vector<FeaturePoint>> keyPointsAux2;
    std::vector<int32_t> kpThreshSeq;
    std::vector<int32_t> kpFinalSeq;
    std::vector<int32_t> isTransFixedSeq;
    std::vector<float> lensAuxSeqA;  // read and written by nothing
    std::vector<float> lensAuxSeqB;
    std::vector<int32_t> luxIdxSeq;
    std::vector<bool> isRansacOnSeq;
    std::vector<bool> isRansacSelectedSeq;
    std::vector<float> rsTimeSeq;  // ms
    std::vector<int32_t> fpsSeq;
    std::vector<int32_t> dynamicFpsSeq;
    std::vector<float> eisModeValueSeq;
    std::vector<bool> eisModeFlagSeq;
    std::vector<int32_t> eisModeSeq;
    std::vector<float> focal0;  // pixels
    std::vector<float> lensCurSeq;
    std::vector<float> lensSmoothSeq;
    std::vector<std::vector<float>> zoomMatSeq;  // 3 x 3, row-major
    std::vector<int32_t> isOis2GyroOnVec;
    std::vector<StbFrameInfo*> infoSeq;    // not owned
    std::vector<std::vector<double>> rot;  // kRowRotValues per frame
    std::vector<double> curSmoothRot;
    std::vector<std::vector<double>> smoothRot;  // osqpInput entries of (x, y, z)
    std::vector<std::vector<float>> rotRes;      // gridRows matrices of 9
    std::vector<std::vector<float>> orotRes;
    std::vector<std::vector<FeaturePoint>> cetWarpSeq;  // per window frame: image centre, box centre
    LoopTable<double> oisFrameList;                     // block allocated and released by the camera-path handle
    double frameTransCur[2] = {0.0, 0.0};
    double frameTransOld[2] = {0.0, 0.0};
    int32_t transFixedOut = 0;

  private:
    // Both intakes: the point lists copied from kp1 and kp2, or, with take1 and take2 (the same lists), taken
    // from them by a swap.
    void AppendFrame(const std::vector<double>& rawRot, StbFrameInfo* frame, const std::vector<FeaturePoint>& kp1,
                     const std::vector<FeaturePoint>& kp2, std::vector<FeaturePoint>* take1,
                     std::vector<FeaturePoint>* take2, bool isRansacOn, bool isRansacSelected, int32_t ois2Gyro);
    // Entries dropped from the per-frame lists of lists, kept with their storage for the entries that follow: a
    // warm frame's intake allocates nothing.
    std::vector<std::vector<FeaturePoint>> sparePoints_;
    // The auxiliary lists' own spares: those lists hold only placeholders (nothing writes other values there), so
    // an entry taken back keeps them and a frame writes only the entries it adds.
    std::vector<std::vector<FeaturePoint>> spareAux_;
    std::vector<std::vector<double>> spareRots_;
    std::vector<std::vector<float>> spareMats_;
};

#endif
