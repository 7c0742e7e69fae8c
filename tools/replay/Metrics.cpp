// Figures of a replay run.
#include "tools/replay/Metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace replay {

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
    size_t low = static_cast<size_t>(std::floor(rank));
    size_t high = std::min(low + 1, values.size() - 1);
    double w = rank - static_cast<double>(low);
    return values[low] + w * (values[high] - values[low]);
}

bool MeanMatchStep(const TraceFrame& frame, double* stepX, double* stepY) {
    if (!frame.hasMatches) return false;
    const MatchImage& m = frame.matchImage;
    const double cropW = frame.ispCrop[2];
    const double cropH = frame.ispCrop[3];
    if (cropW <= 0.0 || cropH <= 0.0 || m.width <= 0 || m.height <= 0) return false;
    // Differences only: the centring offset of the match crop cancels.
    const double scaleX = static_cast<double>(m.cropWidth) / m.width * frame.srcWidth / cropW;
    const double scaleY = static_cast<double>(m.cropHeight) / m.height * frame.srcHeight / cropH;
    double sumX = 0.0;
    double sumY = 0.0;
    int n = 0;
    for (const MatchPoint& p : frame.matches) {
        if (p.state == 0) continue;
        sumX += (static_cast<double>(p.curX) - p.refX) * scaleX;
        sumY += (static_cast<double>(p.curY) - p.refY) * scaleY;
        ++n;
    }
    if (n == 0) return false;
    *stepX = sumX / n;
    *stepY = sumY / n;
    return true;
}

namespace {
double EnergyRatio(double delivered, double raw) {
    return raw > 0.0 ? delivered / raw : std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double Steadiness::RatioX() const { return EnergyRatio(deliveredX, rawX); }
double Steadiness::RatioY() const { return EnergyRatio(deliveredY, rawY); }
double Steadiness::Ratio() const { return EnergyRatio(deliveredX + deliveredY, rawX + rawY); }

Steadiness MeasureSteadiness(const std::vector<PathSample>& path) {
    Steadiness s;
    for (size_t n = 2; n < path.size(); ++n) {
        const PathSample& a = path[n - 2];
        const PathSample& b = path[n - 1];
        const PathSample& c = path[n];
        if (!b.hasStep || !c.hasStep || !a.delivered || !b.delivered || !c.delivered) continue;
        const double rawX = c.stepX - b.stepX;
        const double rawY = c.stepY - b.stepY;
        const double delX = (c.stepX - (c.corrX - b.corrX)) - (b.stepX - (b.corrX - a.corrX));
        const double delY = (c.stepY - (c.corrY - b.corrY)) - (b.stepY - (b.corrY - a.corrY));
        s.rawX += rawX * rawX;
        s.rawY += rawY * rawY;
        s.deliveredX += delX * delX;
        s.deliveredY += delY * delY;
        ++s.terms;
    }
    return s;
}

namespace {

struct GridShape {
    int rows = 0;
    int cols = 0;
};

bool UsableGrid(const kel_warp_info& grid, GridShape* shape) {
    const kel_grid_info& g = grid.grid_info_float;
    const kel_image_info& im = grid.image_info;
    if (g.cgrid_sector_h < 1 || g.cgrid_sector_h > 31 || g.cgrid_sector_v < 1 || g.cgrid_sector_v > 31) return false;
    shape->cols = g.cgrid_sector_h + 1;
    shape->rows = g.cgrid_sector_v + 1;
    if (shape->rows * shape->cols > KEL_WARP_GRID_CAPACITY) return false;
    return im.outputwidth > 0 && im.outputheight > 0 && im.inputwidth >= im.outputwidth &&
           im.inputheight >= im.outputheight;
}

}  // namespace

bool CentreDisplacement(const kel_warp_info& grid, float* dx, float* dy) {
    GridShape shape;
    if (!UsableGrid(grid, &shape)) return false;
    const kel_grid_point& p = grid.grid[(shape.rows / 2) * shape.cols + shape.cols / 2];
    *dx = p.x;
    *dy = p.y;
    return true;
}

bool GridCorrection(const kel_warp_info& grid, double* corrX, double* corrY) {
    float dx = 0.0f;
    float dy = 0.0f;
    if (!CentreDisplacement(grid, &dx, &dy)) return false;
    const kel_image_info& im = grid.image_info;
    *corrX = dx + (grid.outOffsetX - (im.inputwidth - im.outputwidth) / 2);
    *corrY = dy + (grid.outOffsetY - (im.inputheight - im.outputheight) / 2);
    return true;
}

bool WindowInsidePads(const kel_warp_info& grid) {
    GridShape shape;
    if (!UsableGrid(grid, &shape)) return false;
    const kel_image_info& im = grid.image_info;
    const double spanX = im.inputwidth - im.outputwidth;
    const double spanY = im.inputheight - im.outputheight;
    const double offX = grid.outOffsetX;
    const double offY = grid.outOffsetY;
    if (!(offX >= 0.0 && offX <= spanX && offY >= 0.0 && offY <= spanY)) return false;
    for (int i = 0; i < shape.rows * shape.cols; ++i) {
        const double x = offX + grid.grid[i].x;
        const double y = offY + grid.grid[i].y;
        // Written so that a NaN displacement fails.
        if (!(x >= 0.0 && x <= spanX && y >= 0.0 && y <= spanY)) return false;
    }
    return true;
}

}  // namespace replay
