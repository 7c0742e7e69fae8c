// Raw-rotation prediction of the matched pairs: the lane form against the plain one-pair-at-a-time form, bit for
// bit, on frames and point lists that reach every branch (placeholders, points outside the rows' bands, rows and
// points not a number, frames that do not turn, focal lengths that cannot model).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/eis/camera_path/source/KmeansFilter.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Points {
    Plain,
    Placeholders,
    OutsideTheBands,
    NotANumber,
    BandEdges,
    InRows,
    FourInABand,
    LastLaneApart,
    ZeroRows,
    GapRows
};
enum class Rows {
    Turning,
    Still,
    BarelyTurning,
    NotANumber,
    AboutX,
    AboutY,
    AboutZ,
    Alike,
    AlikeWithZeros,
    PreviousAlike,
    AlikeInfinite
};

struct PredictionCase {
    const char* name;
    int pairs;
    int perRow;  // pairs in one image row of both frames, for InRows
    int rows;
    int cellExp;
    int width;
    int height;
    float focal;
    Points points;
    Rows rotations;
};
void PrintTo(const PredictionCase& c, std::ostream* os) { *os << c.name; }

const PredictionCase kPredictionCases[] = {
    {"Telephoto", 1200, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Turning},
    {"OnePair", 1, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Turning},
    {"TwoPairs", 2, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Turning},
    {"ThreePairs", 3, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Turning},
    {"FivePairs", 5, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Turning},
    {"Placeholders", 203, 0, 18, 8, 4000, 3000, 4000.0f, Points::Placeholders, Rows::Turning},
    {"OutsideTheBands", 203, 0, 12, 8, 1920, 1080, 1500.0f, Points::OutsideTheBands, Rows::Turning},
    {"PointsNotANumber", 203, 0, 18, 8, 4000, 3000, 4000.0f, Points::NotANumber, Rows::Turning},
    {"StillFrames", 99, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Still},
    {"BarelyTurning", 99, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::BarelyTurning},
    {"RowsNotANumber", 203, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::NotANumber},
    {"FullGrid", 203, 0, 32, 6, 1920, 1984, 1500.0f, Points::OutsideTheBands, Rows::Turning},
    {"OneRow", 50, 0, 1, 8, 640, 480, 500.0f, Points::OutsideTheBands, Rows::Turning},
    {"BandEdges", 400, 0, 18, 8, 4000, 3000, 4000.0f, Points::BandEdges, Rows::Turning},
    {"BandEdgesOfAFullGrid", 400, 0, 32, 6, 1920, 1990, 1500.0f, Points::BandEdges, Rows::Turning},
    // Pairs of one image row in both frames share their rotation difference: rows of 40 (ten groups of four
    // each), rows of 6 and 5 (groups across two rows), rows where a lane repeats the last one but another does not.
    {"RowsOfForty", 1200, 40, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::Turning},
    {"RowsOfSix", 300, 6, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::Turning},
    {"RowsOfFive", 300, 5, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::Turning},
    {"RowsOfThree", 300, 3, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::Turning},
    {"RowsOfStillFrames", 300, 7, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::Still},
    {"RowsOfANaNRow", 300, 8, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::NotANumber},
    {"RowsTurningAboutX", 300, 6, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::AboutX},
    {"RowsTurningAboutY", 300, 6, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::AboutY},
    {"RowsTurningAboutZ", 300, 6, 18, 8, 4000, 3000, 4000.0f, Points::InRows, Rows::AboutZ},
    // Groups of one row, every other one with its last pair in another row: the next group has the first lanes'
    // difference but not the last lane's.
    {"LastLaneApart", 400, 0, 18, 8, 4000, 3000, 4000.0f, Points::LastLaneApart, Rows::Turning},
    // Groups of four in one band of each frame, one lane or none in the next band instead, rows on the band's
    // edges or anywhere in it.
    {"FourInABand", 1200, 0, 18, 8, 4000, 3000, 4000.0f, Points::FourInABand, Rows::Turning},
    {"FourInABandOfAFullGrid", 640, 0, 32, 6, 1920, 1990, 1500.0f, Points::FourInABand, Rows::Turning},
    {"FourInABandOfOneRow", 200, 0, 1, 8, 640, 480, 500.0f, Points::FourInABand, Rows::Turning},
    // Cells so tall that the first start and the edges are rounded: there the guess from the cell falls short.
    {"FourInABandOfHugeCells", 400, 0, 8, 22, 4000, 3001, 4000.0f, Points::FourInABand, Rows::Turning},
    {"BandEdgesOfHugeCells", 400, 0, 8, 22, 4000, 3001, 4000.0f, Points::BandEdges, Rows::Turning},
    // Rows so far down that the edges lose their fraction: there the guess falls one band short.
    {"FourInABandOfATallFrame", 200, 0, 2, 0, 4000, 16777217, 4000.0f, Points::FourInABand, Rows::Turning},
    {"ZeroFocal", 61, 0, 18, 8, 4000, 3000, 0.0f, Points::Placeholders, Rows::Turning},
    {"NaNFocal", 61, 0, 18, 8, 4000, 3000, kNaN, Points::Plain, Rows::Turning},
    {"InfiniteFocal", 61, 0, 18, 8, 4000, 3000, kInf, Points::Plain, Rows::Turning},
    // Every row of a frame turned alike (one rotation a frame): then every placed pair has one difference. With
    // zeros of either sign among the rows, one frame alike only, infinite rows, points outside the bands, at their
    // edges, placeholders and points not a number, tails of one to three pairs.
    {"Alike", 1200, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Alike},
    {"AlikeFivePairs", 5, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::Alike},
    {"AlikeSevenPairs", 7, 0, 18, 8, 4000, 3000, 4000.0f, Points::Placeholders, Rows::Alike},
    {"AlikeWithZeros", 603, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::AlikeWithZeros},
    {"PreviousAlike", 300, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::PreviousAlike},
    {"AlikeOutsideTheBands", 203, 0, 12, 8, 1920, 1080, 1500.0f, Points::OutsideTheBands, Rows::Alike},
    {"AlikeBandEdges", 400, 0, 18, 8, 4000, 3000, 4000.0f, Points::BandEdges, Rows::Alike},
    {"AlikePlaceholders", 203, 0, 18, 8, 4000, 3000, 4000.0f, Points::Placeholders, Rows::Alike},
    {"AlikePointsNotANumber", 203, 0, 18, 8, 4000, 3000, 4000.0f, Points::NotANumber, Rows::Alike},
    {"AlikeOneRow", 50, 0, 1, 8, 640, 480, 500.0f, Points::OutsideTheBands, Rows::Alike},
    {"AlikeNaNFocal", 61, 0, 18, 8, 4000, 3000, kNaN, Points::Plain, Rows::Alike},
    {"AlikeInfinite", 203, 0, 18, 8, 4000, 3000, 4000.0f, Points::Plain, Rows::AlikeInfinite},
    {"AlikeInfiniteOneRow", 50, 0, 1, 8, 640, 480, 500.0f, Points::OutsideTheBands, Rows::AlikeInfinite},
    // Three pairs of one band's edges (before its start, past its end, on its start): no group of four.
    {"AlikeTailOfEdges", 3, 0, 1, 8, 640, 480, 500.0f, Points::BandEdges, Rows::Alike},
    // Bands of one row on a frame so tall that they are rounded: [2^24, 2^24) twice, then [2^24 + 2, 2^24 + 4); the
    // row 2^24 lies between the first start and the last end but in no band.
    {"AlikeBandsWithAGap", 400, 0, 3, 0, 4000, 33554435, 4000.0f, Points::GapRows, Rows::Alike},
    // The first band starting at +0, rows at -0 and +0 (a row's offset of -0 turns a -0 row's rotation to -0).
    {"AlikeFromZero", 400, 0, 18, 8, 4000, 4352, 4000.0f, Points::ZeroRows, Rows::AlikeWithZeros},
};

// The bits of a list's coordinates; every NaN as one value (a NaN's sign and payload are not kept by the products).
std::vector<uint32_t> PointBits(const std::vector<FeaturePoint>& points) {
    std::vector<uint32_t> bits;
    for (const FeaturePoint& p : points) {
        for (float v : {p.x, p.y}) {
            uint32_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            bits.push_back(std::isnan(v) ? 0x7fc00000u : b);
        }
    }
    return bits;
}

class RawRotPrediction : public ::testing::TestWithParam<PredictionCase> {
  protected:
    // Two frames of the case's grid: row rotations of a turning hand, or the same rows (or nearly) in both.
    void BuildFrames(const PredictionCase& c, std::mt19937& gen) {
        std::uniform_real_distribution<double> angle(-0.02, 0.02);
        for (StbFrameInfo* f : {previous_.get(), current_.get()}) {
            f->srcWidth = c.width;
            f->srcHeight = c.height;
            f->gyro_grid_hnum = c.rows;
            f->cgsize_exp_v = c.cellExp;
            f->focal_length = c.focal;
            for (int r = 0; r < kStbGridRows; ++r) {
                for (int a = 0; a < 3; ++a) f->gridRots[r][a] = angle(gen);
            }
        }
        if (c.rotations == Rows::Still || c.rotations == Rows::BarelyTurning) {
            for (int r = 0; r < kStbGridRows; ++r) {
                for (int a = 0; a < 3; ++a) {
                    current_->gridRots[r][a] = previous_->gridRots[r][a] + (c.rotations == Rows::Still ? 0.0 : 1e-24);
                }
            }
        }
        if (c.rotations == Rows::AboutX || c.rotations == Rows::AboutY || c.rotations == Rows::AboutZ) {
            // Only the one axis changes from row to row; the other two keep row 0's value in each frame.
            const int axis = c.rotations == Rows::AboutX ? 0 : c.rotations == Rows::AboutY ? 1 : 2;
            for (StbFrameInfo* f : {previous_.get(), current_.get()}) {
                for (int r = 1; r < kStbGridRows; ++r) {
                    for (int a = 0; a < 3; ++a) {
                        if (a != axis) f->gridRots[r][a] = f->gridRots[0][a];
                    }
                }
            }
        }
        if (c.rotations == Rows::Alike || c.rotations == Rows::AlikeWithZeros || c.rotations == Rows::PreviousAlike ||
            c.rotations == Rows::AlikeInfinite) {
            // Row 0's rotation in every row of the frame; for PreviousAlike the current frame keeps its turning rows.
            for (StbFrameInfo* f : {previous_.get(), current_.get()}) {
                if (c.rotations == Rows::PreviousAlike && f == current_.get()) continue;
                for (int r = 1; r < kStbGridRows; ++r) {
                    for (int a = 0; a < 3; ++a) f->gridRots[r][a] = f->gridRots[0][a];
                }
            }
        }
        if (c.rotations == Rows::AlikeWithZeros) {
            // z still in both frames (+0), x -0 in the previous frame's rows, y -0 and +0 in turn in the current's.
            for (int r = 0; r < kStbGridRows; ++r) {
                previous_->gridRots[r][2] = 0.0;
                current_->gridRots[r][2] = 0.0;
                previous_->gridRots[r][0] = -0.0;
                current_->gridRots[r][1] = r % 2 == 0 ? -0.0 : 0.0;
            }
        }
        if (c.rotations == Rows::AlikeInfinite) {
            // Every row of the previous frame turned infinitely about x: its step is not a number.
            for (int r = 0; r < kStbGridRows; ++r) previous_->gridRots[r][0] = kInf;
        }
        if (c.rotations == Rows::NotANumber) {
            previous_->gridRots[3][1] = std::numeric_limits<double>::quiet_NaN();
            current_->gridRots[5][0] = std::numeric_limits<double>::infinity();
            current_->gridRots[9][2] = -std::numeric_limits<double>::infinity();
        }
    }

    // Pairs spread over the image (and past its edges for the bands' test), a few moved a little.
    void BuildPoints(const PredictionCase& c, std::mt19937& gen) {
        const float margin = c.points == Points::OutsideTheBands ? 300.0f : 0.0f;
        std::uniform_real_distribution<float> x(0.0f, static_cast<float>(c.width));
        std::uniform_real_distribution<float> y(-margin, static_cast<float>(c.height) + margin);
        std::uniform_real_distribution<float> move(-6.0f, 6.0f);
        preU_.clear();
        curU_.clear();
        for (int i = 0; i < c.pairs; ++i) {
            FeaturePoint p{x(gen), y(gen)};
            FeaturePoint q{p.x + move(gen), p.y + move(gen)};
            if (c.points == Points::Placeholders && i % 3 == 1) {
                float* coords[4] = {&p.x, &p.y, &q.x, &q.y};
                *coords[std::uniform_int_distribution<int>(0, 3)(gen)] = kInvalidFeatureCoord;
            }
            if (c.points == Points::NotANumber && i % 4 != 0) {
                const float odd[3] = {kNaN, kInf, -kInf};
                if (i % 4 == 1) p.x = odd[(i / 4) % 3];
                if (i % 4 == 2) p.y = odd[(i / 4) % 3];
                if (i % 4 == 3) q.y = odd[(i / 4) % 3];
            }
            if (c.points == Points::BandEdges) {
                // The bands' starts as they are formed, and the rows a step of the float either side: there the
                // guess from the cell is off by one now and then. Every fifth pair sits on the infinities.
                const float cell = static_cast<float>(1 << c.cellExp);
                const float y0 = (static_cast<float>(c.height) - cell * static_cast<float>(c.rows - 1)) / 2.0f;
                const int j = i % (c.rows + 1);
                const float edge = y0 + static_cast<float>(j) * cell;
                const float toward = i % 3 == 0 ? -kInf : kInf;
                p.y = i % 3 == 2 ? edge : std::nextafter(edge, toward);
                q.y = i % 4 == 1 ? std::nextafter(edge, -toward) : edge + 3.0f;
                if (i % 5 == 4) p.y = i % 2 == 0 ? kInf : -kInf;
            }
            if (c.points == Points::InRows) {
                // Row r of the pairs: one y in the previous frame, one in the current, for its perRow pairs. Two
                // rows in turn share their previous-frame y, the next two their current-frame y; the rows come
                // back every 28, after other rows.
                const int r = i / c.perRow;
                const float shared = 40.0f + static_cast<float>((r / 2) % 7) * 397.5f;
                const float own = shared + static_cast<float>(r % 2) - 0.5f;
                p.y = (r / 2) % 2 == 0 ? shared : own;
                q.y = (r / 2) % 2 == 0 ? own : shared;
            }
            if (c.points == Points::FourInABand) {
                // Group g: its previous-frame rows in band g, its current-frame rows in another, but for the lane
                // the group's number picks (none every fifth group), which lies in the band after. Each row on the
                // band's edges, a float step either side of them, or at random in it.
                const float cell = static_cast<float>(1 << c.cellExp);
                const float y0 = (static_cast<float>(c.height) - cell * static_cast<float>(c.rows - 1)) / 2.0f;
                const int g = i / 4;
                const int lane = i % 4;
                std::uniform_real_distribution<float> inside(0.0f, 1.0f);
                auto rowIn = [&](int band, int pick) {
                    const float start = y0 + static_cast<float>(band) * cell;
                    const float end = start + cell;
                    switch (pick) {
                        case 0: return start;
                        case 1: return std::nextafter(start, -kInf);
                        case 2: return std::nextafter(start, kInf);
                        case 3: return std::nextafter(end, -kInf);
                        case 4: return end;
                        case 5: return std::nextafter(end, kInf);
                        default: return start + inside(gen) * cell;
                    }
                };
                const int preBand = (lane == g % 5 ? g + 1 : g) % c.rows;
                const int curBand = (lane == (g / 5) % 5 ? g * 7 + 4 : g * 7 + 3) % c.rows;
                // Every third group also has rows a step outside the band's edges; the others stay in.
                const int inBand[4] = {0, 2, 3, 6};
                p.y = rowIn(preBand, g % 3 == 0 ? (i * 3 + g) % 7 : inBand[(i + g) % 4]);
                q.y = rowIn(curBand, g % 3 == 0 ? (i * 5 + g / 3) % 7 : inBand[(i + g / 2) % 4]);
            }
            if (c.points == Points::ZeroRows && i % 2 == 0) {
                // Rows at -0 or +0 in either frame, in turn.
                p.y = (i / 2) % 2 == 0 ? -0.0f : 0.0f;
                q.y = (i / 4) % 2 == 0 ? 0.0f : -0.0f;
            }
            if (c.points == Points::GapRows) {
                // The row in no band, the last band's start (twice as often) and its end, in turn in both frames.
                const float rows[4] = {16777216.0f, 16777218.0f, 16777218.0f, 16777220.0f};
                p.y = rows[i % 4];
                q.y = rows[(i / 4) % 4];
            }
            if (c.points == Points::LastLaneApart) {
                const bool apart = i % 4 == 3 && (i / 4) % 2 == 0;
                p.y = apart ? 1700.5f : 900.25f;
                q.y = apart ? 1702.0f : 903.0f;
            }
            preU_.push_back(p);
            curU_.push_back(q);
        }
    }

    std::unique_ptr<StbFrameInfo> previous_ = std::make_unique<StbFrameInfo>();
    std::unique_ptr<StbFrameInfo> current_ = std::make_unique<StbFrameInfo>();
    std::vector<FeaturePoint> preU_;
    std::vector<FeaturePoint> curU_;
};

TEST_P(RawRotPrediction, LaneFormEqualsThePlainFormBitForBit) {
    const PredictionCase& c = GetParam();
    std::mt19937 gen(static_cast<unsigned>(c.pairs * 131 + c.rows));
    BuildFrames(c, gen);
    BuildPoints(c, gen);
    // Entries nothing places keep the marker.
    const FeaturePoint marker{-7.0f, -9.0f};
    std::vector<FeaturePoint> want(preU_.size(), marker);
    std::vector<FeaturePoint> got(preU_.size(), marker);
    GetWarppedPointsPre2CurPerPair(previous_.get(), current_.get(), preU_, curU_, want);
    GetWarppedPointsPre2Cur(previous_.get(), current_.get(), preU_, curU_, got);
    EXPECT_EQ(PointBits(got), PointBits(want));
    int placed = 0;
    for (const FeaturePoint& p : want) placed += p.x != marker.x || p.y != marker.y ? 1 : 0;
    EXPECT_GT(placed, 0) << "no pair was placed: the case shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Frames, RawRotPrediction, ::testing::ValuesIn(kPredictionCases),
                         [](const ::testing::TestParamInfo<PredictionCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
