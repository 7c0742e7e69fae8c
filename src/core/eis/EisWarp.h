// Grid and point warps: per-row matrices to grid displacements, and points mapped back through a warped grid.
#ifndef RUVOV3_CORE_EIS_EISWARP_H
#define RUVOV3_CORE_EIS_EISWARP_H

#include <cstdint>
#include <vector>

#include "core/EngineFacts.h"
#include "core/eis/OrbResult.h"

struct StbFrameInfo;
class FrameFeatureInfo;

// Grid arrays: 32 rows of 32 points of (x, y) floats; point (r, c) at r * 64 + c * 2.
constexpr int32_t kWarpGridMaxRows = kGridRows;
constexpr int32_t kWarpGridMaxCols = kGridCols;
constexpr int32_t kWarpGridRowFloats = kGridRowFloats;
constexpr int32_t kWarpGridFloats = kGridFloats;
// Backward warps keep one placed-flag per point for at most one frame's match list.
constexpr int32_t kWarpMaxPoints = kMaxMatches;

// Geometry of one frame's warp grid (source pixels). Counts above 32 are treated as 32.
struct WarpGridFrame {
    int32_t gridHnum;  // grid rows (gyro_grid_hnum)
    int32_t gridWnum;  // grid points per row (gyro_grid_wnum)
    int32_t cellExpH;  // cgsize_exp_h: a cell is 2^exp pixels wide
    int32_t cellExpV;  // cgsize_exp_v: a cell is 2^exp pixels high
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t padLeft;  // crop pads: the output window's distances to the image borders
    int32_t padRight;
    int32_t padTop;
    int32_t padBottom;
};

// Warp arrays of one frame: for the gyro grid and the OIS grid, the warped position (reference plus
// displacement), the displacement and the reference position of every grid point.
class WarpParam {
  public:
    explicit WarpParam(int32_t frame = 0, int32_t floats = kWarpGridFloats) : frameIdx(frame), blockNum(floats) {}
    ~WarpParam();
    WarpParam(const WarpParam&) = delete;
    WarpParam& operator=(const WarpParam&) = delete;

    // Allocates each missing array of blockNum floats; false (with an error line) when one cannot be had.
    bool CreateWarpParam();
    // Stores the frame index and zero-fills the six arrays ("Fail to reset param!" when one is missing).
    void ResetWarpParam(int32_t frame);
    // The same for arrays written only by the grid builds (WarpBlockGrids, WarpPointsGridsOis) since the last
    // reset: only the rows and row prefixes those builds wrote are zero-filled, the rest being zero still.
    void ClearBuiltGrids(int32_t frame);
    // ClearBuiltGrids for grid builds that follow at once: the fill is held back, each build of a set fills only
    // the part of the held rows it does not write again, and EndGridRebuild fills what is still held (a set not
    // built). Between the two calls nothing but the grid builds may read or write the six arrays.
    void BeginGridRebuild(int32_t frame);
    void EndGridRebuild();
    // Grid builds note the part of a set they write: set 0 the gyro arrays, 1 the OIS arrays.
    void NoteWritten(int set, int32_t rows, int32_t rowFloats);

    int32_t frameIdx;
    int32_t blockNum;
    float* gyroBlockWarp = nullptr;
    float* gyroBlockDiff = nullptr;
    float* gyroBlockRef = nullptr;
    float* oisBlockWarp = nullptr;
    float* oisBlockDiff = nullptr;
    float* oisBlockRef = nullptr;
    // Per set, the rows and the floats of each row that may be non-zero since the last reset (all, until one).
    int32_t writtenRows[2] = {kWarpGridMaxRows, kWarpGridMaxRows};
    int32_t writtenRowFloats[2] = {kWarpGridRowFloats, kWarpGridRowFloats};
    // Per set, the rows and row prefixes a held-back fill still owes zeros (none outside a rebuild).
    int32_t heldRows[2] = {0, 0};
    int32_t heldRowFloats[2] = {0, 0};
    // What the last OIS grid build read (its frame, the rows given and their six values, the OIS arrays it wrote),
    // while the OIS arrays hold what it wrote: dropped by any other write to them through these functions.
    struct OisGridInputs {
        bool held = false;
        const float* arrays[3] = {nullptr, nullptr, nullptr};
        WarpGridFrame frame{};
        uint32_t given = 0;  // bit r: row r given
        float rows[kWarpGridMaxRows][6] = {};
    };
    OisGridInputs oisGridHeld;
};

// Reference position of grid column c / grid row r: the grid is centred on the image and may overhang it.
float WarpGridRefX(const WarpGridFrame& frame, int32_t c);
float WarpGridRefY(const WarpGridFrame& frame, int32_t r);

// Displacement of (x, y) through homography h (row-major 3 x 3), quantised to 1/16 pixel (halves away from
// zero) and clipped to the pads. A non-finite displacement (third row zero at the point) becomes 0 and sets
// *nonFinite when given.
void WarpDisplacement(const WarpGridFrame& frame, float x, float y, const float* h, float& dx, float& dy,
                      bool* nonFinite = nullptr);

// Gyro grid: rows[r] is grid row r's homography (9 floats). A non-finite displacement is written as 0 and
// logged once per call.
void WarpBlockGrids(const WarpGridFrame& frame, const float* const* rows, WarpParam& warp);
void WarpBlockGrids(const WarpGridFrame& frame, const std::vector<std::vector<float>>& rows, WarpParam& warp);
// One point through one homography; out receives the clipped displacement.
void WarpBlockGridSingle(const WarpGridFrame& frame, const float* point, const float* h, float* out);
// OIS grid: rows[r] holds at least the first six values of grid row r's matrix, used as a 2 x 3 affine map.
void WarpPointsGridsOis(const WarpGridFrame& frame, const float* const* rows, WarpParam& warp);
void WarpPointsGridsOis(const WarpGridFrame& frame, const std::vector<std::vector<float>>& rows, WarpParam& warp);
// The same where the OIS arrays may hold that grid already: when the last OIS grid build into warp read these
// inputs bit for bit (frame, rows given, their six values) and nothing wrote the OIS arrays since (they are written
// only through these functions), they are left as they are; the held-back fill of a rebuild as for a build.
void WarpPointsGridsOisUnlessHeld(const WarpGridFrame& frame, const std::vector<std::vector<float>>& rows,
                                  WarpParam& warp);

// True when p lies in grid cell (row, col) of the warped grid warp; out = p minus the displacement diff
// interpolated over the containing triangle.
bool JudgePointInTri(const float* warp, const float* diff, int32_t row, int32_t col, const FeaturePoint& p,
                     FeaturePoint& out);

// Backward warps through the gyro or the OIS arrays, out[i] for points[i]; points in no cell keep out's value.
// A point takes the first cell, row by row and column by column, that JudgePointInTri accepts; a search index
// built per call tests only the cells whose box can hold it. Only the first min(points, out, 1200) points
// are handled.
void WarpPointsInGridBackward(const WarpGridFrame& frame, const WarpParam& warp,
                              const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out);
void WarpPointsInGridBackwardOis(const WarpGridFrame& frame, const WarpParam& warp,
                                 const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out);
// WarpPointsInGridBackwardOis of two point lists in turn, through the OIS arrays unchanged between the two (the
// second frame's grid is the first's): the second warp takes the grid's search the first took.
void WarpPointsInGridBackwardOisTwice(const WarpGridFrame& first, const WarpGridFrame& second, const WarpParam& warp,
                                      const std::vector<FeaturePoint>& firstPoints, std::vector<FeaturePoint>& firstOut,
                                      const std::vector<FeaturePoint>& secondPoints,
                                      std::vector<FeaturePoint>& secondOut);
// The same, with points outside the grid extrapolated from three boundary grid points: every point handled
// receives a value.
void WarpPointsInGridBackward2(const WarpGridFrame& frame, const WarpParam& warp,
                               const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out);
void WarpPointsInGridBackward2Ois(const WarpGridFrame& frame, const WarpParam& warp,
                                  const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out);

// Three grid points to extrapolate p from: the nearest point of the first or last grid row, its nearer
// neighbour in that row, and the point beside it in the adjacent row. Indexes are clamped to the grid.
void DetermineThreePointsForExtrap(const WarpGridFrame& frame, const WarpParam& warp, int32_t& row0, int32_t& col0,
                                   int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2, const FeaturePoint& p,
                                   bool useGyro);

// ---- The same warps on a frame of the stream's ring ----

// Grid counts, cell exponents, source size and crop pads of a frame.
WarpGridFrame WarpGridFrameOf(const StbFrameInfo* frame);

// zoomMat is not read.
void WarpBlockGrids(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows,
                    const std::vector<float>& zoomMat, WarpParam& warp);
void WarpBlockGridSingle(const StbFrameInfo* frame, const std::vector<float>& zoomMat, const float* point,
                         const std::vector<float>& h, float* out);
void WarpPointsGridsOis(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows, WarpParam& warp);
void WarpPointsGridsOisUnlessHeld(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows,
                                  WarpParam& warp);
void WarpPointsInGridBackward(const StbFrameInfo* frame, const WarpParam& warp, const std::vector<FeaturePoint>& points,
                              std::vector<FeaturePoint>& out);
void WarpPointsInGridBackwardOis(const StbFrameInfo* frame, const WarpParam& warp,
                                 const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out);
void WarpPointsInGridBackward2(const StbFrameInfo* frame, const WarpParam& warp,
                               const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out);
void WarpPointsInGridBackward2Ois(const StbFrameInfo* frame, const WarpParam& warp,
                                  const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out);
void DetermineThreePointsForExtrap(const StbFrameInfo* frame, const WarpParam& warp, int32_t& row0, int32_t& col0,
                                   int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2, const FeaturePoint& p,
                                   bool useGyro);

// Forward warp of points through the gyro grid that window frame frameIdx of info builds about its centre
// row's rotation: out = p plus the bilinear blend of the displacements of p's grid cell. Points outside the
// grid's cells keep out's value. No step of the per-frame flow calls it.
void WarpPointsForward(FrameFeatureInfo& info, int frameIdx, std::vector<FeaturePoint> points,
                       std::vector<FeaturePoint>& out);
// Backward warp that searches only the cell of each point's forward-warped position and its 3 x 3 block;
// a point that fits nowhere gets (-200, -200). Uses the frame warp.frameIdx of info. No caller either.
void WarpPointsInNearGridsBackward(FrameFeatureInfo& info, const WarpParam& warp, std::vector<FeaturePoint> points,
                                   std::vector<FeaturePoint>& out);

#endif
