// The rotation-path program: its shapes, its solve against an exact optimum, the solver driver's fallbacks,
// its per-handle warm start, and the compressed-column converters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "../numerical/ArrayTestValues.h"
#include "support/RotationTestStream.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "core/eis/camera_path/source/CropCorners.h"
#include "core/eis/camera_path/source/RotationPathAssembly.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"

namespace {

using arraytest::Make;
using arraytest::Values;
using pathtest::PathTestStream;
using zuvi::NdimArray;

// Frames in the window. With three axes that makes 21 variables, stored axis by axis: frame i of
// axis a is variable a * kN + i, so z of frame 4 is variable 18. Each frame also has 22 inequality
// rows, 154 in all.
constexpr int kN = 7;
// OSQP stops at eps_abs = eps_rel = 1e-5 on values of about 0.05 radians; the equality rows are met to the
// solver's primal tolerance.
constexpr double kOptimumTol = 2e-4;
constexpr double kEqualityTol = 1e-5;

// Exact optimum printed by rotation_path_reference.py (12 inequality rows active: corner rows of frames 0, 1,
// 2, 3 and 6), axis-major x, y, z.
const double kReferenceOptimum[3 * kN] = {
    // x
    0.033321408473, 0.025141481481, -0.019158524109, 0.045141481481, -0.020000000000, 0.040000000000, -0.027044773663,
    // y
    0.007561382044, 0.015050555556, 0.032428574505, 0.025050555556, 0.030000000000, -0.030000000000, -0.016478024691,
    // z
    0.021591505673, 0.019015277778, 0.000268593118, 0.029015277778, -0.005000000000, 0.012000000000, -0.027416049383};

// One row for each axis, one column for each frame. kReferenceOptimum was worked out from these
// values, so changing one of them means recomputing that table. Single entries are also checked
// directly: frame 3's 0.08 in q[3] and frame 2's -0.05 in h[60].
const double kRaw[3][kN] = {{0.00, 0.06, -0.05, 0.08, -0.04, 0.07, -0.06},
                            {0.01, -0.03, 0.05, -0.02, 0.04, -0.05, 0.03},
                            {0.0, 0.02, -0.02, 0.03, -0.01, 0.02, -0.03}};

// The handle's window as the reference script states it: 4000 x 3000 in, 3200 x 2400 out at (400, 300),
// focal 3000, 3-D pads 200 and 150, no ORC, top and bottom rows 0.001 off the centre rotation.
void FillWindow(EisPathHandleInfoTag* h) {
    // The arrays are written in place through mData, so the handle must already hold at least kN
    // entries in each of them.
    ImagSizeListTag& g = h->imagSizeList;
    zuvi::NdimArray<double>* centre[3] = {&h->inputCetRotX, &h->inputCetRotY, &h->inputCetRotZ};
    zuvi::NdimArray<double>* top[3] = {&h->topRotX, &h->topRotY, &h->topRotZ};
    zuvi::NdimArray<double>* bottom[3] = {&h->bottomRotX, &h->bottomRotY, &h->bottomRotZ};
    zuvi::NdimArray<double>* smo[3] = {&h->smo20CetRotX, &h->smo20CetRotY, &h->smo20CetRotZ};
    // Added for the top row and subtracted for the bottom one. Frame 1's x of 0.06 gives 0.061 at
    // the top and 0.059 at the bottom, y moves the opposite way, and z is the same in all three.
    const double topOff[3] = {0.001, -0.001, 0.0};
    for (int i = 0; i < kN; ++i) {
        for (int a = 0; a < 3; ++a) {
            centre[a]->mData[i] = kRaw[a][i];
            top[a]->mData[i] = kRaw[a][i] + topOff[a];
            bottom[a]->mData[i] = kRaw[a][i] - topOff[a];
            // Runs from 0.5 to 8.5, far outside the raw rotations, none of which exceeds 0.08 in
            // size. A program that read these in place of the centre rotations would miss the
            // expected numbers widely.
            smo[a]->mData[i] = 0.5 + a + i;
        }
        g.inW.mData[i] = 4000;
        g.inH.mData[i] = 3000;
        g.outW.mData[i] = 3200;
        g.outH.mData[i] = 2400;
        g.outX.mData[i] = 400;
        g.outY.mData[i] = 300;
        g.focalLength.mData[i] = 3000.0;
        g.cropRatioH.mData[i] = 0.1;
        g.cropRatioW.mData[i] = 0.1;
        g.padLeft3d.mData[i] = 200;
        g.padRight3d.mData[i] = 200;
        g.padTop3d.mData[i] = 150;
        g.padBottom3d.mData[i] = 150;
        g.extraPadW.mData[i] = 0;
        g.extraPadH.mData[i] = 0;
        // Clears the shifts and angles of all kN frames, so a case that wants some must set them
        // after FillWindow, as SetOrc does.
        h->topOisX.mData[i] = h->topOisY.mData[i] = h->topOisAngle.mData[i] = 0.0;
        h->bottomOisX.mData[i] = h->bottomOisY.mData[i] = h->bottomOisAngle.mData[i] = 0.0;
    }
    // A period other than 0 gives the program its continuity rows; FirstStepHasZeroContinuityRows
    // sets 0 and gets zeros there.
    h->periodId = 2;
    // Indexed by frame first and axis second, the transpose of bb's order. These six numbers come
    // back in kReferenceOptimum as entries 4 and 5 of each axis, because the equality rows pin
    // those frames.
    h->lastSmo30Rot = {{-0.02, 0.03, -0.005}, {0.04, -0.03, 0.012}};
}

// Every test starts from a filled window and a program assembled from it with continuity rows. A
// test that changes the handle afterwards must assemble again to see the change in the program,
// while one that edits program directly feeds the solver without touching the handle.
class RotationPathProgramTest : public ::testing::Test {
  protected:
    // The window has to be filled before the assembly reads it. A fatal failure here makes
    // googletest skip the test body, so no test runs on a half-formed program.
    void SetUp() override {
        FillWindow(s.Handle());
        ASSERT_EQ(AssembleRotationPathProgram(s.stb.get(), s.Handle(), program), 0);
    }
    PathTestStream s;
    RotationPathProgram program;
    // The rotations OsqpRun falls back to when it has no solution. Each axis has its own constant,
    // well outside the range of the optimum, so an answer shows at once whether it was solved or
    // copied, and from which axis.
    NdimArray<double> rotX = Make(1, kN, {9, 9, 9, 9, 9, 9, 9});
    NdimArray<double> rotY = Make(1, kN, {8, 8, 8, 8, 8, 8, 8});
    NdimArray<double> rotZ = Make(1, kN, {7, 7, 7, 7, 7, 7, 7});
    int32_t copyResult = 0;
};

TEST_F(RotationPathProgramTest, ShapesAndContinuityRows) {
    EXPECT_EQ(program.P.mShape.rows, 21u);
    EXPECT_EQ(program.P.mShape.cols, 21u);
    EXPECT_EQ(program.q.mShape.rows, 1u);
    EXPECT_EQ(program.q.mShape.cols, 21u);
    EXPECT_EQ(program.G.mShape.rows, 154u);
    EXPECT_EQ(program.G.mShape.cols, 21u);
    EXPECT_EQ(program.h.mShape.cols, 154u);
    ASSERT_EQ(program.AA.mShape.rows, 6u);
    // The column that holds the 1 in each row: frames 4 and 5 of x, then of y, then of z, that is
    // a * 7 + 4 and a * 7 + 5.
    const int ones[6] = {4, 5, 11, 12, 18, 19};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 21; ++c) EXPECT_EQ(program.AA.call(r, c), c == ones[r] ? 1.0 : 0.0);
    }
    // Two values per axis in the order of the rows above, so bb[2 * a + k] is lastSmo30Rot[k][a]:
    // x takes -0.02 and 0.04, the first number of each triple.
    EXPECT_EQ(Values(program.bb), (std::vector<double>{-0.02, 0.04, 0.03, -0.03, -0.005, 0.012}));
    // Weights with a motion-detection state: qr 0.1 (single precision), wq1 10, wq2 10, wq3 5, wq4 0, mode 1.
    EXPECT_EQ(s.Handle()->curQprWeights.qrX, 0.1f);
    EXPECT_EQ(s.Handle()->lastQprWeights.wq3, 5.0f);
    EXPECT_EQ(program.axisWeight[2], 1.0);
    // The linear cost is -2 * qr * raw rotation, here for x of frame 3. The weight is a float
    // widened to double, so the expected value must start from 0.1f; a plain 0.1 would differ from
    // about the ninth digit on.
    EXPECT_DOUBLE_EQ(program.q.mData[3], -2.0 * static_cast<double>(0.1f) * 0.08);
    // Frame 2's box row x <= 0.07 + centre x sits at row 22 x 2 + 16, column 2.
    EXPECT_EQ(program.G.call(60, 2), 1.0);
    // The bound moves with the frame's centre: 0.07 + (-0.05), about 0.02. As with the weight, the
    // 0.07 is single precision.
    EXPECT_DOUBLE_EQ(program.h.mData[60], static_cast<double>(0.07f) - 0.05);
}

// A program kept from frame to frame holds the blocks of the weights it was last given: through weights that
// stay, change (no motion-detection state: qr 50 and wq1, wq2 moving every frame) and come back, each assembly
// equals a fresh program's, bit for bit. Its corner rows are rewritten in the kept storage: stale values there
// (NaN) leave no trace in G or h.
TEST_F(RotationPathProgramTest, KeptProgramEqualsAFreshOneAsTheWeightsChange) {
    // Kept so that the loop can take the motion state away and bring the same one back, and so
    // that the stream ends with the pointer it started with.
    MotionDetectParam* const motion = s.stb->motionDetectParam;
    const bool withMotion[] = {true, true, false, false, true, true};
    for (size_t f = 0; f < sizeof(withMotion) / sizeof(withMotion[0]); ++f) {
        s.stb->motionDetectParam = withMotion[f] ? motion : nullptr;
        program.G.fill(std::nan(""));
        program.h.fill(std::nan(""));
        // Both assemblies of a frame must start from the same previous weights, or the adaptive
        // ones would move twice. The value is saved before the kept program is assembled and put
        // back before the fresh one; what the fresh assembly leaves then carries over to the next
        // frame.
        const QprWeightsTag last = s.Handle()->lastQprWeights;
        ASSERT_EQ(AssembleRotationPathProgram(s.stb.get(), s.Handle(), program), 0) << "frame " << f;
        s.Handle()->lastQprWeights = last;
        RotationPathProgram fresh;
        ASSERT_EQ(AssembleRotationPathProgram(s.stb.get(), s.Handle(), fresh), 0) << "frame " << f;
        // The sizes are asserted before each comparison because memcmp reads the fresh array's
        // byte count from both arrays.
        ASSERT_EQ(program.P.mSize, fresh.P.mSize);
        EXPECT_EQ(std::memcmp(program.P.mData, fresh.P.mData, sizeof(double) * fresh.P.mSize), 0) << "frame " << f;
        ASSERT_EQ(program.G.mSize, fresh.G.mSize);
        EXPECT_EQ(std::memcmp(program.G.mData, fresh.G.mData, sizeof(double) * fresh.G.mSize), 0) << "frame " << f;
        ASSERT_EQ(program.h.mSize, fresh.h.mSize);
        EXPECT_EQ(std::memcmp(program.h.mData, fresh.h.mData, sizeof(double) * fresh.h.mSize), 0) << "frame " << f;
        // The weight blocks are kept between frames, one per axis, so they are compared as well: a
        // stale block would go on to spoil later frames even if this frame's P came out right.
        for (int a = 0; a < 3; ++a) {
            ASSERT_EQ(program.blocks[a].mSize, fresh.blocks[a].mSize);
            EXPECT_EQ(
                std::memcmp(program.blocks[a].mData, fresh.blocks[a].mData, sizeof(double) * fresh.blocks[a].mSize), 0)
                << "frame " << f << ", axis " << a;
        }
    }
    s.stb->motionDetectParam = motion;
}

TEST_F(RotationPathProgramTest, FirstStepHasZeroContinuityRows) {
    // Period 0 has no previous answer to join on to. The six rows keep their place and shape but
    // hold zeros, which reads 0 = 0 and constrains nothing. A new program is used since the
    // fixture's was assembled at period 2.
    s.Handle()->periodId = 0;
    RotationPathProgram first;
    ASSERT_EQ(AssembleRotationPathProgram(s.stb.get(), s.Handle(), first), 0);
    EXPECT_EQ(Values(first.AA), std::vector<double>(6 * 21, 0.0));
    EXPECT_EQ(first.bb.mShape.rows, 6u);
    EXPECT_EQ(Values(first.bb), std::vector<double>(6, 0.0));
}

TEST_F(RotationPathProgramTest, SolvedProgramAgreesWithTheExactOptimum) {
    NdimArray<double> x = OsqpRun(s.Handle(), program.P, program.q, program.G, program.h, &program.AA, &program.bb, 1,
                                  rotX, rotY, rotZ, copyResult);
    ASSERT_EQ(x.mSize, 21u);
    // 1 is OSQP's status for a solved problem. It is checked apart from the values, as the
    // fallback also returns 21 finite numbers.
    EXPECT_EQ(s.Handle()->osqpStatus, 1);
    for (int i = 0; i < 21; ++i) {
        ASSERT_TRUE(std::isfinite(x.mData[i]));
        EXPECT_NEAR(x.mData[i], kReferenceOptimum[i], kOptimumTol) << "variable " << i;
    }
    // The equality rows fix frames 4 and 5 of each axis, so these six variables are held to a
    // tolerance twenty times tighter than the rest.
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(x.mData[a * kN + 4], program.bb.mData[2 * a], kEqualityTol);
        EXPECT_NEAR(x.mData[a * kN + 5], program.bb.mData[2 * a + 1], kEqualityTol);
    }
    // Warm start kept in this handle, one frame later: shifted by one, the last value repeated.
    EXPECT_EQ(s.Handle()->osqpWarmStartX[0], x.mData[1]);
    // The shift stays within an axis. Entry 5 takes x[6] and entry 6 repeats x[6]; a shift over
    // the whole vector would put x[7], the first y value, into entry 6.
    EXPECT_EQ(s.Handle()->osqpWarmStartX[kN - 2], x.mData[kN - 1]);
    EXPECT_EQ(s.Handle()->osqpWarmStartX[kN - 1], x.mData[kN - 1]);
    EXPECT_EQ(s.Handle()->osqpWarmStartX[2 * kN], x.mData[2 * kN + 1]);
    // A second handle still has zeros after the solve on the first, so the warm start is not
    // shared between handles.
    PathTestStream other;
    EXPECT_EQ(other.Handle()->osqpWarmStartX[0], 0.0);
    // A warm-started second solve lands on the same optimum.
    NdimArray<double> again = OsqpRun(s.Handle(), program.P, program.q, program.G, program.h, &program.AA, &program.bb,
                                      2, rotX, rotY, rotZ, copyResult);
    // The start point is now the shifted answer rather than the optimum, so the solver has to find
    // its way back; the start may change the path but not the result.
    for (int i = 0; i < 21; ++i) EXPECT_NEAR(again.mData[i], kReferenceOptimum[i], kOptimumTol) << i;
}

TEST_F(RotationPathProgramTest, InfeasibleProgramAnswersRotCur) {
    // Frame 0's box rows x <= -0.5 and -x <= -0.5 cannot both hold.
    program.h.mData[16] = -0.5;
    // Row 16 bounds x from above and row 19 bounds -x, so together they ask for x <= -0.5 and x >=
    // 0.5.
    program.h.mData[19] = -0.5;
    NdimArray<double> x = OsqpRun(s.Handle(), program.P, program.q, program.G, program.h, &program.AA, &program.bb, 1,
                                  rotX, rotY, rotZ, copyResult);
    ASSERT_EQ(x.mSize, 21u);
    // Any status but solved will do: which one OSQP reports depends on how it stops.
    EXPECT_NE(s.Handle()->osqpStatus, 1);
    EXPECT_EQ(Values(x), (std::vector<double>{9, 9, 9, 9, 9, 9, 9, 8, 8, 8, 8, 8, 8, 8, 7, 7, 7, 7, 7, 7, 7}));
    // The fallback answer also becomes the next start. All seven x values are 9, so the shifted
    // entry is 9 too.
    EXPECT_EQ(s.Handle()->osqpWarmStartX[0], 9.0);
}

TEST_F(RotationPathProgramTest, WindowBeyondTheBuffersIsRefused) {
    // The window is six frames longer than inputFrameNum: 45 gives 51 here, and the usual 1 gives
    // kN.
    s.Handle()->inputFrameNum = 45;  // 51 frames: 153 variables
    const unsigned nv = 153;
    NdimArray<double> P = zuvi::zeros(nv, nv), q = zuvi::zeros(1, nv), G = zuvi::zeros(22 * 51, nv),
                      h = zuvi::zeros(1, 22 * 51);
    ruvov3test::LogCapture log;
    // The continuity matrices may be null here because j is 0, which leaves them out of the
    // program.
    NdimArray<double> x = OsqpRun(s.Handle(), P, q, G, h, nullptr, nullptr, 0, rotX, rotY, rotZ, copyResult);
    EXPECT_TRUE(log.Contains("osqp run refused"));
    // A refused run still answers at the full size of its window, three axes of 51 values. The y
    // values therefore start at index 51, and within an axis the places past rotCur's seven stay
    // 0.
    ASSERT_EQ(x.mSize, 153u);
    EXPECT_EQ(x.mData[0], 9.0);
    EXPECT_EQ(x.mData[51], 8.0);
    EXPECT_EQ(x.mData[7], 0.0);  // rotCur holds 7 values per axis
    // Back to the value that matches the fixture's window of seven frames.
    s.Handle()->inputFrameNum = 1;
}

// The program run's lines with the debug switch on: its dimension block (the continuity rows only when they are
// part of the program), its cost and constraint counts, and the timing lines of the set-up, the solve and the run.
struct RunLineCase {
    const char* name;
    // 0 leaves the continuity rows out, so m is the 154 inequality rows alone; 1 adds the six
    // equality rows and makes it 160.
    int32_t j;
    const char* dims;  // the dimension block's start
    bool continuityRows;
    const char* counts;
};
void PrintTo(const RunLineCase& c, std::ostream* os) { *os << c.name; }
// Takes its parameter through WithParamInterface because RotationPathProgramTest already derives
// from testing::Test; TestWithParam would bring in that base a second time.
class OsqpRunLines : public RotationPathProgramTest, public ::testing::WithParamInterface<RunLineCase> {};

TEST_P(OsqpRunLines, OnceEachPerRun) {
    const RunLineCase& c = GetParam();
    // The switch is global to the process, so it is on only around the run and set back to 0
    // before the checks; later tests would otherwise write debug lines as well.
    g_switch[SWITCH_GENERAL] = 1;
    ruvov3test::LogCapture log;
    OsqpRun(s.Handle(), program.P, program.q, program.G, program.h, &program.AA, &program.bb, c.j, rotX, rotY, rotZ,
            copyResult);
    g_switch[SWITCH_GENERAL] = 0;
    // Exactly one, so a line written twice in a run fails just as a missing one does.
    EXPECT_EQ(log.Count(c.dims), 1u);
    EXPECT_EQ(log.Count("AA ==== 6 x 21"), c.continuityRows ? 1u : 0u);
    EXPECT_EQ(log.Count(c.counts), 1u);
    EXPECT_EQ(log.Count("[ __OsqpRun_PRE__ "), 1u);
    EXPECT_EQ(log.Count("[ ____osqp_solve___ "), 1u);
    EXPECT_EQ(log.Count("[ __OsqpRun___ "), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OsqpRunLines,
    ::testing::Values(RunLineCase{"WithContinuityRows", 1, " j:1, m====160, n====21 \nG ==== 154 x 21 \nP ==== 21 x 21",
                                  true, "j=1, m=160, n=21, P_nnz="},
                      RunLineCase{"FirstWindow", 0, " j:0, m====154, n====21 \nG ==== 154 x 21 \nP ==== 21 x 21", false,
                                  "j=0, m=154, n=21, P_nnz="}),
    [](const ::testing::TestParamInfo<RunLineCase>& p) { return p.param.name; });

// The 3.0 step forms of its program only what the other steps read. Per case one handle goes through the step
// (EisPathFit) and an identical one through the full assembly: the answers, the corner entries, the weights, the
// spread value, the weight mode and the axis weights agree bit for bit, and the assembly's lines (debug switch on,
// timing figures cut) stand unchanged and in order among the step's.
struct LeftoverCase {
    const char* name;
    // Applied to both streams after FillWindow, so that they stay identical. A plain function
    // pointer, so the lambdas given here cannot capture anything.
    void (*adjust)(PathTestStream&);
    // The return value expected from the step and from the full assembly alike.
    int32_t answer;
    bool fullWay;  // the step forms the whole program too
};
RUVOV3_PRINT_ROW_BY_NAME(LeftoverCase)

class StepLeftovers : public ::testing::TestWithParam<LeftoverCase> {};

std::vector<std::string> LineTexts(const ruvov3test::LogCapture& log) {
    std::vector<std::string> texts;
    // Cuts the text from " cost: " on, since timings differ from run to run. Where that is
    // missing, find returns npos and substr keeps the whole line.
    for (const ruvov3test::LogLine& l : log.Lines()) texts.push_back(l.text.substr(0, l.text.find(" cost: ")));
    return texts;
}

template <typename T>
bool SameBits(const T& a, const T& b) {
    // Stricter than == in one way and looser in another: -0 and +0 differ, while two NaNs of the
    // same bits are equal, which the cases with corners that are not finite rely on.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST_P(StepLeftovers, EqualWhatTheFullAssemblyLeaves) {
    const LeftoverCase& c = GetParam();
    PathTestStream step;
    PathTestStream full;
    // Saved before adjust runs, because a case may set the pointer to null; both are put back once
    // the two runs are done.
    MotionDetectParam* const motion[2] = {step.stb->motionDetectParam, full.stb->motionDetectParam};
    for (PathTestStream* s : {&step, &full}) {
        FillWindow(s->Handle());
        c.adjust(*s);
    }
    double centre[3] = {};
    double newRot[3][kPathRecordSlots] = {};
    RotationPathProgram program;
    g_switch[SWITCH_GENERAL] = 1;
    std::vector<std::string> stepLines;
    std::vector<std::string> fullLines;
    {
        // Each run has a capture of its own scope, so the lines of one cannot end up in the
        // other's list.
        ruvov3test::LogCapture log;
        EXPECT_EQ(EisPathFit(step.stb.get(), step.Handle(), centre, false, newRot), c.answer);
        stepLines = LineTexts(log);
    }
    {
        ruvov3test::LogCapture log;
        EXPECT_EQ(AssembleRotationPathProgram(full.stb.get(), full.Handle(), program), c.answer);
        fullLines = LineTexts(log);
    }
    g_switch[SWITCH_GENERAL] = 0;
    step.stb->motionDetectParam = motion[0];
    full.stb->motionDetectParam = motion[1];

    const EisPathHandleInfoTag& a = *step.Handle();
    const EisPathHandleInfoTag& b = *full.Handle();
    // The lists need not have kN entries: in CornerListShorterThanTheWindow both have three, and
    // those three must still match after the answer of -1.
    ASSERT_EQ(a.cornerParams.size(), b.cornerParams.size());
    for (size_t i = 0; i < a.cornerParams.size(); ++i) {
        EXPECT_TRUE(SameBits(a.cornerParams[i], b.cornerParams[i])) << "corner entry " << i;
    }
    EXPECT_TRUE(SameBits(a.curQprWeights, b.curQprWeights));
    EXPECT_TRUE(SameBits(a.lastQprWeights, b.lastQprWeights));
    EXPECT_TRUE(SameBits(a.qprRmse, b.qprRmse));
    EXPECT_EQ(a.weightModeCopy, b.weightModeCopy);
    EXPECT_TRUE(SameBits(a.pathProgram.axisWeight, program.axisWeight));
    // P is compared only where the step is expected to have formed it. In the other cases the
    // step's P is no part of the contract.
    if (c.fullWay) {
        ASSERT_EQ(a.pathProgram.P.mSize, program.P.mSize);
        EXPECT_EQ(std::memcmp(a.pathProgram.P.mData, program.P.mData, sizeof(double) * program.P.mSize), 0);
    }
    // std::search finds an empty sequence at once, so without this check the next one would pass
    // when the assembly wrote nothing.
    ASSERT_FALSE(fullLines.empty());
    // Looks for the assembly's lines as one unbroken run within the step's. Lines before and after
    // are allowed, but one in between is not.
    EXPECT_NE(std::search(stepLines.begin(), stepLines.end(), fullLines.begin(), fullLines.end()), stepLines.end())
        << "the assembly's " << fullLines.size() << " lines, from \"" << fullLines.front() << "\"";
}

void SetOrc(PathTestStream& s) {
    s.stb->isOrcEnable = 1;
    EisPathHandleInfoTag* h = s.Handle();
    for (int i = 0; i < kN; ++i) {
        // Runs from -7 at frame 0 through 0 at frame 2 to 14 at frame 6, while the angle passes
        // zero at frame 3. The frames thus mix shifts and angles of either sign with zeros. The
        // bottom row's values stay at FillWindow's 0.
        h->topOisX.mData[i] = 3.5 * i - 7.0;
        h->topOisY.mData[i] = 2.0 - 1.25 * i;
        h->topOisAngle.mData[i] = 0.002 * (i - 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, StepLeftovers,
    ::testing::Values(
        LeftoverCase{"Plain", [](PathTestStream&) {}, 0, false},
        LeftoverCase{"OrcWithShiftsAndAngles", SetOrc, 0, false},
        LeftoverCase{"SuperEisCorners", [](PathTestStream& s) { s.Handle()->superEisCornerMode = 1; }, 0, false},
        LeftoverCase{
            "SmallCropRatio",
            [](PathTestStream& s) { s.Handle()->imagSizeList.cropRatioH.mData[2] = static_cast<double>(0.04f); }, 0,
            false},
        LeftoverCase{"ZeroFocalLength", [](PathTestStream& s) { s.Handle()->imagSizeList.focalLength.mData[3] = 0.0; },
                     0, false},
        LeftoverCase{"OrcCornerNotFinite",
                     [](PathTestStream& s) {
                         // Must come first: SetOrc writes every frame and would overwrite the NaN.
                         SetOrc(s);
                         s.Handle()->topOisX.mData[5] = std::nan("");
                     },
                     0, false},
        LeftoverCase{"AdaptiveWeightsWithoutMotionState", [](PathTestStream& s) { s.stb->motionDetectParam = nullptr; },
                     0, false},
        LeftoverCase{"FirstStep", [](PathTestStream& s) { s.Handle()->periodId = 0; }, 0, false},
        LeftoverCase{"CornerListShorterThanTheWindow", [](PathTestStream& s) { s.Handle()->cornerParams.resize(3); },
                     -1, false},
        LeftoverCase{"CentreWindowAColumn",
                     [](PathTestStream& s) {
                         // The same seven values laid out as 7 x 1 instead of 1 x 7; only the
                         // shape changes. This is the case where the step is expected to form the
                         // whole program.
                         s.Handle()->inputCetRotX.mShape.rows = kN;
                         s.Handle()->inputCetRotX.mShape.cols = 1;
                     },
                     0, true}),
    [](const ::testing::TestParamInfo<LeftoverCase>& p) { return p.param.name; });

// The 3.0 step's corner entries over twelve steps of a window that slides (by one frame, by two, or stands still
// for a step): every step's entries equal the corner step's of each window frame formed afresh, and the step
// writes the corner step's lines (its error lines with the debug switch off, all of them with it on).
struct CornerFrame {
    double focal;
    int32_t outX;
    double ox;
    double oy;
    double theta;
};

CornerFrame Varied(int f) {
    // The three remainders have different periods and ox also drifts by 0.25 a frame, so no two
    // frames within a window have the same ox. Frame 6 gets ox -2.0, oy 2.0 and theta 0.006.
    // Entries left at the wrong place after a slide therefore show.
    return {3000.0, 400, 3.5 * (f % 5) - 7.0 + 0.25 * f, 2.0 - 1.25 * (f % 3), 0.002 * ((f % 7) - 3)};
}
CornerFrame Alike(int) { return {3000.0, 400, -4.5, 1.75, 0.003}; }

struct SlideCase {
    const char* name;
    CornerFrame (*frame)(int f);
    // Position i of the window at a given step holds stream frame first(step) + i.
    int (*first)(int step);    // the window's first stream frame
    int32_t (*orc)(int step);  // the ORC switch
    bool debug;
};
RUVOV3_PRINT_ROW_BY_NAME(SlideCase)

int ByOne(int step) { return step; }
int ByTwo(int step) { return 2 * step; }
// Integer division: steps 0 and 1 both start at frame 0, steps 2 and 3 at frame 1, so every second
// step sees the window it saw before.
int StandingEveryOther(int step) { return step / 2; }
int32_t OrcOn(int) { return 1; }

void PutFrame(EisPathHandleInfoTag* h, int i, const CornerFrame& f) {
    // Only these five values follow the stream frame. All others stay as FillWindow and the stream
    // set them, so FillWindow has to run first.
    h->imagSizeList.focalLength.mData[i] = f.focal;
    h->imagSizeList.outX.mData[i] = f.outX;
    h->topOisX.mData[i] = f.ox;
    h->topOisY.mData[i] = f.oy;
    h->topOisAngle.mData[i] = f.theta;
}

ImgInfoTag InfoOf(const EisPathHandleInfoTag* h, int i) {
    const ImagSizeListTag& g = h->imagSizeList;
    // Filled by position, so the order must be that of ImgInfoTag's members. Two neighbours of one
    // type swapped here would still compile and give wrong expected corners.
    return {g.focalLength.mData[i], g.inW.mData[i],           g.inH.mData[i],       g.outW.mData[i],
            g.outH.mData[i],        g.outX.mData[i],          g.outY.mData[i],      g.padCutW.mData[i],
            g.padCutH.mData[i],     g.isTwiceCropOn.mData[i], g.roiX.mData[i],      g.roiY.mData[i],
            g.roiW.mData[i],        g.roiH.mData[i],          g.padLeft3d.mData[i], g.padRight3d.mData[i],
            g.padTop3d.mData[i],    g.padBottom3d.mData[i],   g.extraPadW.mData[i], g.extraPadH.mData[i]};
}

std::vector<std::string> CornerLines(const ruvov3test::LogCapture& log) {
    std::vector<std::string> texts;
    for (const ruvov3test::LogLine& l : log.Lines()) {
        // The step also writes lines of its other parts, which the direct corner calls do not, so
        // only the lines of these two functions are kept. Their text is compared whole, with
        // nothing cut off.
        if (l.text.find(", GetBoundaryCoeffsForCorners, ") != std::string::npos ||
            l.text.find(", GetNewUvAfterORC, ") != std::string::npos) {
            texts.push_back(l.text);
        }
    }
    return texts;
}

class SlidingCorners : public ::testing::TestWithParam<SlideCase> {};

TEST_P(SlidingCorners, EqualTheCornerStepOfEveryFrame) {
    const SlideCase& c = GetParam();
    PathTestStream s;
    // One handle serves all twelve steps, so whatever a step leaves in it is there for the next
    // one. A new handle per step would never test that.
    EisPathHandleInfoTag* h = s.Handle();
    FillWindow(h);
    g_switch[SWITCH_GENERAL] = c.debug ? 1 : 0;
    for (int step = 0; step < 12; ++step) {
        s.stb->isOrcEnable = c.orc(step);
        // The whole window is written again at each step, as a stream would deliver it; nothing
        // tells the step how far the window has slid.
        for (int i = 0; i < kN; ++i) PutFrame(h, i, c.frame(c.first(step) + i));
        double centre[3] = {};
        double newRot[3][kPathRecordSlots] = {};
        std::vector<std::string> stepLines;
        std::vector<std::string> wantLines;
        {
            ruvov3test::LogCapture log;
            ASSERT_EQ(EisPathFit(s.stb.get(), h, centre, false, newRot), 0) << "step " << step;
            stepLines = CornerLines(log);
        }
        ConnerParamTag want[kN] = {};
        {
            ruvov3test::LogCapture log;
            for (int i = 0; i < kN; ++i) {
                const OISDataSt first{h->topOisX.mData[i], h->topOisY.mData[i], h->topOisAngle.mData[i]};
                // The expected entry comes straight from the frame's own values and the current
                // ORC switch, with nothing carried over from earlier steps.
                GetCornersAfterOrc(InfoOf(h, i), first, want[i], s.stb->isOrcEnable);
            }
            wantLines = CornerLines(log);
        }
        for (int i = 0; i < kN; ++i) {
            EXPECT_TRUE(SameBits(h->cornerParams[static_cast<size_t>(i)], want[i]))
                << "step " << step << ", frame " << i;
        }
        // An entry that did not change since the previous step still owes its lines: a frame that
        // logs an error must log it at every step it is in the window, in frame order.
        EXPECT_EQ(stepLines, wantLines) << "step " << step;
        // Stops at the first step that differs, since later ones would mostly repeat it, and still
        // reaches the line that turns the switch off.
        if (::testing::Test::HasFailure()) break;
    }
    g_switch[SWITCH_GENERAL] = 0;
}

INSTANTIATE_TEST_SUITE_P(Steps, SlidingCorners,
                         ::testing::Values(SlideCase{"OrcShiftsDifferFrameToFrame", Varied, ByOne, OrcOn, false},
                                           SlideCase{"OrcOff", Varied, ByOne, [](int) { return 0; }, false},
                                           SlideCase{"FramesAlike", Alike, ByOne, OrcOn, false},
                                           SlideCase{"OrcSwitchedOnAndOff", Alike, ByOne,
                                                     [](int step) { return (step / 3) % 2; }, false},
                                           SlideCase{"CornerNotFiniteSlidesThrough",
                                                     [](int f) {
                                                         // Frame 9 enters at the window's last place at step
                                                         // 3 and moves down one place a step to the first at
                                                         // step 9, so the NaN is seen at every position and
                                                         // then leaves.
                                                         CornerFrame v = Varied(f);
                                                         if (f == 9) v.ox = std::nan("");
                                                         return v;
                                                     },
                                                     ByOne, OrcOn, false},
                                           SlideCase{"ZeroFocalSlidesThrough",
                                                     [](int f) {
                                                         // Frame 8 is in the window from step 2, at the last
                                                         // place, to step 8, at the first.
                                                         CornerFrame v = Varied(f);
                                                         if (f == 8) v.focal = 0.0;
                                                         return v;
                                                     },
                                                     ByOne, OrcOn, false},
                                           SlideCase{"ZeroFocalEveryOtherFrameSlidingByTwo",
                                                     [](int f) {
                                                         // Sliding by two keeps the window's start even, so
                                                         // the zero focal lengths are at places 1, 3 and 5 at
                                                         // every step.
                                                         CornerFrame v = Alike(f);
                                                         if (f % 2 != 0) v.focal = 0.0;
                                                         return v;
                                                     },
                                                     ByTwo, OrcOn, false},
                                           SlideCase{"ShiftXAloneVariesStandingEveryOther",
                                                     [](int f) {
                                                         // Only ox differs between frames, by 0.5 each. A
                                                         // comparison of frames that left ox out would take
                                                         // them all for one and give them the same entry.
                                                         CornerFrame v = Alike(f);
                                                         v.ox += 0.5 * f;
                                                         return v;
                                                     },
                                                     StandingEveryOther, OrcOn, false},
                                           SlideCase{"AngleAloneVariesStandingEveryOther",
                                                     [](int f) {
                                                         CornerFrame v = Alike(f);
                                                         v.theta += 0.001 * f;
                                                         return v;
                                                     },
                                                     StandingEveryOther, OrcOn, false},
                                           SlideCase{"CropXAloneVariesStandingEveryOther",
                                                     [](int f) {
                                                         // outX goes up by one pixel a frame, the smallest
                                                         // step the integer allows, while shifts and angle
                                                         // stay equal.
                                                         CornerFrame v = Alike(f);
                                                         v.outX += f;
                                                         return v;
                                                     },
                                                     StandingEveryOther, OrcOn, false},
                                           SlideCase{"DebugLinesAtEveryStep", Varied, ByOne, OrcOn, true}),
                         [](const ::testing::TestParamInfo<SlideCase>& p) { return p.param.name; });

TEST(Matrix2Csc, ColumnsInOrderZerosDroppedUpperTriangle) {
    // Read row by row: 1 0 2 over 0 3 0. The columns then give 1, 3, 2 in rows 0, 1, 0, and the
    // return value is the number of entries kept.
    double dense[6] = {1, 0, 2, 0, 3, 0};
    double values[6] = {};
    int64_t rows[6] = {};
    int64_t starts[4] = {};
    EXPECT_EQ(matrix2csc(2, 3, dense, values, rows, starts), 3);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{1, 3, 2}));
    EXPECT_EQ(std::vector<int64_t>(rows, rows + 3), (std::vector<int64_t>{0, 1, 0}));
    // One more start than there are columns; the last equals the number of values. Each column
    // holds one value here, so the starts go up by one.
    EXPECT_EQ(std::vector<int64_t>(starts, starts + 4), (std::vector<int64_t>{0, 1, 2, 3}));
    // Rows 1 4 and 5 2. The 5 lies below the diagonal and is dropped; reading the array by columns
    // would keep 5 and drop 4.
    double square[4] = {1, 4, 5, 2};
    EXPECT_EQ(matrix2csc_uppertri(2, 2, square, values, rows, starts), 3);
    EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{1, 4, 2}));
    EXPECT_EQ(matrix2csc(0, 2, square, values, rows, starts), 0);
    // With no rows, the starts are still written for both columns and the end, replacing those of
    // the call before.
    EXPECT_EQ(std::vector<int64_t>(starts, starts + 3), (std::vector<int64_t>{0, 0, 0}));
}

TEST(ImgSizeIsChange, ComparesFocalSizesAndOffsetOnly) {
    PathTestStream s;
    ImagSizeListTag& g = s.Handle()->imagSizeList;
    FillWindow(s.Handle());
    // Frame 0 counts as changed although all frames are alike, having none before it to be
    // compared with.
    EXPECT_TRUE(ImgSizeIsChange(&g, 0));
    g.cropRatioH.mData[3] = 0.5;
    g.roiX.mData[3] = 17;
    // The crop ratio and the region's x of frame 3 now differ from its neighbours, and neither
    // counts.
    EXPECT_FALSE(ImgSizeIsChange(&g, 3));
    g.outY.mData[3] = 301;
    EXPECT_TRUE(ImgSizeIsChange(&g, 3));
    // A NaN is unequal to everything, so the frame counts as changed. Frame 5 is used because it
    // still matches frame 4 in all else, unlike frame 3 with its new outY.
    g.focalLength.mData[5] = std::nan("");
    EXPECT_TRUE(ImgSizeIsChange(&g, 5));
}

}  // namespace
