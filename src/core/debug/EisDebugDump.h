// CSV dump writers of the stb layer and the motion core, and the point-pair rows of the match stages.
#ifndef RUVOV3_CORE_DEBUG_EISDEBUGDUMP_H
#define RUVOV3_CORE_DEBUG_EISDEBUGDUMP_H

#include <cstdint>

struct _stb_header_t;
struct StbFrameInfo;
struct OrbResult;

// Stage number of a point-pair dump: 0 host matches, 2 converted, 3 gyro-warped, 6 after the foreground
// filter, 7 after the statistical filter, 8 the same in match-image coordinates, 4 the gyro-guided filter.
typedef int32_t CVPointsDumpType;

// Each writer returns at once while its g_dump byte is 0; a failure is logged and the row is lost.
// Times: gyro, OIS and frame times in nanoseconds unless the name says seconds.

// Writers the stb layer calls.
void SaveGyroData(_stb_header_t* stb, long long time, float x, float y, float z);
void SaveGyroReceive(_stb_header_t* stb, double startTime, double endTime, double oriStartTime, double oriEndTime,
                     double frameTime, int validCnt, int oriNum);
void SaveOisDataExtend(_stb_header_t* stb, bool oisIsValid, int oriDataNum, int updateNum, double receiveStartTime,
                       double receiveEndTime, double frameTimeStamp);
void saveOisConfig(_stb_header_t* stb, int cameraPosition, int cameraIndex, int driveric, int sensorMode,
                   int frameIndex);
void save_header_data(_stb_header_t* stb);
void save_eis_frame_data(_stb_header_t* stb, long long time);
void SaveEisCrop(_stb_header_t* stb);
void save_tripod(_stb_header_t* stb);
// corners: x and y of the four warped corners in order.
void SaveCornerPointsDiff(_stb_header_t* stb, const double* corners);

// Writers the motion core calls.
void SaveOisData(_stb_header_t* stb, long long time, float x, float y, float z);
void saveCenterOis(_stb_header_t* stb, float oisCetX, float oisCetY, float oisCetTheta);
void save_ois2gyro(_stb_header_t* stb, unsigned long long time, double rotX, double rotY, float ox, float oy,
                   float focal, float thetaX, float thetaY, double rotTransX, double rotTransY);
void save_rot_cur(_stb_header_t* stb, float x, float y, float z);
void save_rot_old(_stb_header_t* stb, float x0, float k, float scaleSig, float recGain);
void SaveSmo20Config(_stb_header_t* stb, int curStage, bool isStatic, bool isMoveFast, bool isMoonScene, float x0,
                     float k, float scaleSig);
void SaveTransCurAndOld(_stb_header_t* stb, const double* transCur, const double* transOld);
void save_rot_old30(_stb_header_t* stb, bool isFrameDrop, unsigned long long time, const double* cur, const double* ref,
                    const double* smo20, const double* smo30);
// 0 when the row went out or the switch is off; -1 when its path or file failed.
int SaveHandMotion(_stb_header_t* stb, const StbFrameInfo* frame);
// name becomes the file's suffix ("EIS_evaPts_delta" from the match intake).
void SaveDeltaDiff(_stb_header_t* stb, int orikpNum, int ransacNum, int frontSelectNum, int finalKpNum, float deltaX,
                   float deltaY, const char* name);
void SaveOutFinalDiff(_stb_header_t* stb, const StbFrameInfo* frame, float stabIntensity, float rotDiffX,
                      float rotDiffY, float transDiffX, float transDiffY, float oisDiffX, float oisDiffY,
                      float unClipDiffX, float unClipDiffY);
void save_t2b_smooth(_stb_header_t* stb, int row);

// One point-pair row of a match stage into "<name>_d<img_num>_<stage>.csv".
void SaveCvpPts(_stb_header_t* stb, const OrbResult& pairs, CVPointsDumpType stage);

#endif
