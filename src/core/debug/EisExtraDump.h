// CSV writers that the engine exports without calling them, and the process-wide match-point files.
#ifndef RUVOV3_CORE_DEBUG_EISEXTRADUMP_H
#define RUVOV3_CORE_DEBUG_EISEXTRADUMP_H

#include <cstdint>
#include <vector>

#include "core/eis/OrbResult.h"
#include "ruvov3.h"

struct _stb_header_t;
struct StbFrameInfo;
struct EisPathHandleInfoTag;
class FrameFeatureInfo;
class QptParam;

// Gyro writers; times in nanoseconds unless the name says otherwise.
void save_eis_gyro_data_origin(_stb_header_t* stb, double timePre, double timeCur, long long time, float gyrX,
                               float gyrY, float gyrZ);
void save_eis_gyro_data(_stb_header_t* stb, long long time, float x, float y, float z);
void save_eis_gyro_pre_data(_stb_header_t* stb, long long time, float x, float y, float z);

// Crop, zoom and warp writers. crop: x, y, width, height.
void SaveIspCropRegion(_stb_header_t* stb, float zoomRatioVis, const int* crop, int sensorW, int sensorH);
void SaveCropInfo(_stb_header_t* stb);
void SaveZoomFactor(_stb_header_t* stb, unsigned scalingMode, float zoomFactor);
void saveFinalDiff(_stb_header_t* stb, const StbFrameInfo* frame, float diffx, float diffy, float matrixDiffX,
                   float matrixDiffY, float gridDiffX, float gridDiffY, float unclipDiffX, float unclipDiffY,
                   float maxUnclipDiffX, float maxUnclipDiffY);
void SaveQGirdDiff(_stb_header_t* stb, float stabIntensity, float diffRSX, float diffRSY, float diffOISX,
                   float diffOISY, float diff3DX, float diff3DY, float diff2DX, float diff2DY, float diff2DGridX,
                   float diff2DGridY, float diffTotalX, float diffTotalY, float finalSmoDiffX, float finalSmoDifY,
                   float left3DDiffX, float left3DDiffY);
void SaveOrcThetaPad(_stb_header_t* stb, double u, double v, double u1, double v1, double u2, double v2, double u3,
                     double v3, double u4, double v4, double padOrcW1, double padOrcW2, double padOrcW3,
                     double padOrcW4, double padOrcW, double padOrcH, double resOtcW, double resOtcH);
void save_t2b(_stb_header_t* stb, int row);
void SaveTransTheta(_stb_header_t* stb, float imgDeltaTheta, float imgDeltaThetaWarp);
// Image translation motion with the translation-move flags of the frame oisDelayNum back.
void SaveImgTransMotion(_stb_header_t* stb, float stdX, float stdY, float moveDiffX, float moveDiffY);

// OIS pack writers: the stream's pack copy, one row per sample; the host's two-half record, one row per entry of
// the half it holds its data in.
void save_ois_data_extend(_stb_header_t* stb);
void save_ois_new_protocol(_stb_header_t* stb, const QxOisInfoPack* pack);

// Rotation and translation path writers.
void save_rot_old2(_stb_header_t* stb, unsigned long long time, const double* cur, const double* ref,
                   const double* old);
void save_rot_cur_rot_old_interp(_stb_header_t* stb, float xRotCur, float yRotCur, float zRotCur, float xRotOld,
                                 float yRotOld, float zRotOld);
void save_doc_qpt_smooth(_stb_header_t* stb, float docFinalX, float docFinalY, float docQptX, float docQptY,
                         float flatRatio, float qr, float q1, float q2, float q3, float docQptFixX, float docQptFixY,
                         float qptPadW, float qptPadH);
void save_bbox_center(_stb_header_t* stb, int isTracked, float bboxCenterX, float bboxCenterY, float bboxCenterXSmo,
                      float bboxCenterYSmo);

// Path writers over the 2-D program state; no row when a window lacks the entry the row reads.
void save_qptheta_curve(_stb_header_t* stb, QptParam* qpt, float upperBound, float lowerBound);
void save_qpr_motion(_stb_header_t* stb, EisPathHandleInfoTag* handle);
void save_hand_motion(_stb_header_t* stb, QptParam* qpt);
// One row per entry of the translation window of info's QptParam.
void SaveEis2dData(_stb_header_t* stb, FrameFeatureInfo& info, int frameOffset, double gWqr);

// Foreground judgement and general-purpose writers. h: 3 x 3 homography, row-major.
void SaveGyroAndFlowDist(_stb_header_t* stb, int matchedNum, int frontNum, float gyroMeanX, float gyroMeanY,
                         float flowMeanX, float flowMeanY, float flowMeanXFinal, float flowMeanYFinal, int frontRet,
                         int isFrontPossible);
void SaveFrontHistory(_stb_header_t* stb, float rateDiffX, float rateDiffY, int isXRateFront, int isYRateFront,
                      float stdGyroX, float stdGyroY, float stdFlowX, float stdFlowY, float stdDiffX, float stdDiffY,
                      int isXStdFront, int isYStdFront, int isCrFront, int isStdFront, int isCdFront);
void SaveHomoDiff(_stb_header_t* stb, const float* h, float homoDiffX, float homoDiffY);
void save_others(_stb_header_t* stb, float val1, float val2, float val3, float val4, float val5);
void save_others9(_stb_header_t* stb, int val1, int val2, long long stamp, short val4, double val5, double val6,
                  double val7, double val8, double val9, unsigned short val10);

// Match-point files shared by all streams. matches: four unsigned 16-bit values per match in 1/64 pixel.
void SaveOrbMatchedPointsAndFrame(int count, const unsigned short* matches, unsigned char* image, int width, int height,
                                  int index);
void SaveOrbMatchedPointsAndFrame(int count, const unsigned short* matches, unsigned char* image,
                                  const unsigned char* reference, int width, int height, int unused1, int unused2,
                                  int index);
void SaveOrbMatchedPointsAndFrameBeforeRansac(int count, const unsigned short* matches, unsigned char* image, int width,
                                              int height, int index);
void Save3dWarpedHalfPointsAndFrame(int count, std::vector<FeaturePoint> first, std::vector<FeaturePoint> second,
                                    int index);
void Save3dWarpedPointsAndFrame(int count, std::vector<FeaturePoint> first, std::vector<FeaturePoint> second,
                                int index);

#endif
