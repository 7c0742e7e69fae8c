// OIS grid builds through the kept grids: after every build of a sequence, the arrays (also the rows a build leaves
// alone) and the written marks are bit for bit those of the plain build on arrays that went through the same
// sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "WarpSearchCases.h"
#include "core/STBHeader.h"
#include "core/eis/EisWarp.h"
#include "core/eis/KeptOisGrids.h"
#include "support/RowPrinter.h"

namespace {

// One build: its geometry, its rows (a row of fewer than six values is missing) and which of two array sets it
// writes.
struct Build {
    WarpGridFrame frame;
    std::vector<std::vector<float>> rows;
    int target;
    bool throughRecord;  // the frame record form (rows as vectors) rather than the row-pointer form
};

struct KeptCase {
    const char* name;
    std::vector<Build> builds;
};
RUVOV3_PRINT_ROW_BY_NAME(KeptCase)

// Arrays with a different value in every float, so that a row written where the build leaves it alone shows;
// no row marked written.
void Prefill(WarpParam& w, float base) {
    ASSERT_TRUE(w.CreateWarpParam());
    w.ResetWarpParam(0);
    for (int k = 0; k < kWarpGridFloats; ++k) {
        w.oisBlockDiff[k] = base + 0.25f * static_cast<float>(k);
        w.oisBlockRef[k] = -base - 0.5f * static_cast<float>(k);
        w.oisBlockWarp[k] = base * 3.0f + static_cast<float>(k);
    }
}

StbFrameInfo RecordOf(const WarpGridFrame& f) {
    StbFrameInfo r{};
    r.gyro_grid_hnum = f.gridHnum;
    r.gyro_grid_wnum = f.gridWnum;
    r.cgsize_exp_h = f.cellExpH;
    r.cgsize_exp_v = f.cellExpV;
    r.srcWidth = f.srcWidth;
    r.srcHeight = f.srcHeight;
    r.padLeft = f.padLeft;
    r.padRight = f.padRight;
    r.padTop = f.padTop;
    r.padBottom = f.padBottom;
    return r;
}

void RunBuild(const Build& b, WarpParam& w, bool kept) {
    if (b.throughRecord) {
        const StbFrameInfo record = RecordOf(b.frame);
        if (kept) {
            WarpPointsGridsOisKept(&record, b.rows, w);
        } else {
            WarpPointsGridsOis(&record, b.rows, w);
        }
        return;
    }
    std::vector<const float*> table(kWarpGridMaxRows, nullptr);
    for (size_t r = 0; r < b.rows.size() && r < table.size(); ++r) {
        if (b.rows[r].size() >= 6) table[r] = b.rows[r].data();
    }
    if (kept) {
        WarpPointsGridsOisKept(b.frame, table.data(), w);
    } else {
        WarpPointsGridsOis(b.frame, table.data(), w);
    }
}

size_t Differing(const float* a, const float* b) {
    size_t n = 0;
    for (int k = 0; k < kWarpGridFloats; ++k) n += std::memcmp(&a[k], &b[k], sizeof(float)) != 0 ? 1 : 0;
    return n;
}

class KeptOisGrid : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptOisGrid, BitIdenticalToThePlainBuild) {
    WarpParam kept[2];
    WarpParam plain[2];
    for (int t = 0; t < 2; ++t) {
        Prefill(kept[t], 100.0f * static_cast<float>(t + 1));
        Prefill(plain[t], 100.0f * static_cast<float>(t + 1));
    }
    const std::vector<Build>& builds = GetParam().builds;
    for (size_t s = 0; s < builds.size(); ++s) {
        const int t = builds[s].target;
        RunBuild(builds[s], kept[t], true);
        RunBuild(builds[s], plain[t], false);
        EXPECT_EQ(Differing(kept[t].oisBlockDiff, plain[t].oisBlockDiff), 0u) << "displacements after build " << s;
        EXPECT_EQ(Differing(kept[t].oisBlockRef, plain[t].oisBlockRef), 0u) << "reference points after build " << s;
        EXPECT_EQ(Differing(kept[t].oisBlockWarp, plain[t].oisBlockWarp), 0u) << "warped points after build " << s;
        EXPECT_EQ(kept[t].writtenRows[1], plain[t].writtenRows[1]) << "build " << s;
        EXPECT_EQ(kept[t].writtenRowFloats[1], plain[t].writtenRowFloats[1]) << "build " << s;
    }
}

std::vector<KeptCase> KeptCases() {
    const WarpGridFrame f = warpcases::Frame1080();
    const auto turned = [&f](float angle) { return warpcases::Rows(warpcases::Rotation(f, angle)); };
    const std::vector<std::vector<float>> a = turned(0.01f);
    // a with one row's x scale one float step up, and a with a row too short to be read.
    std::vector<std::vector<float>> aUlp = a;
    aUlp[7][0] = std::nextafter(aUlp[7][0], 2.0f);
    std::vector<std::vector<float>> aShort = a;
    aShort[4].resize(5);
    std::vector<std::vector<float>> aNaN = a;
    aNaN[2][1] = std::nanf("");
    WarpGridFrame wider = f;
    wider.srcWidth += 64;
    WarpGridFrame fewer = f;
    fewer.gridHnum = 9;
    fewer.gridWnum = 12;
    std::vector<KeptCase> rows;
    rows.push_back({"SameRowsTwice", {{f, a, 0, false}, {f, a, 0, false}}});
    rows.push_back({"SameRowsOtherArrays", {{f, a, 0, false}, {f, a, 1, false}, {f, a, 0, false}}});
    rows.push_back({"OneValueOneStepUp", {{f, a, 0, false}, {f, aUlp, 0, false}, {f, a, 0, false}}});
    rows.push_back(
        {"RowMissingThenThere", {{f, aShort, 0, false}, {f, a, 1, false}, {f, aShort, 1, false}, {f, a, 0, false}}});
    rows.push_back({"NaNInARow", {{f, aNaN, 0, false}, {f, aNaN, 1, false}, {f, a, 1, false}}});
    rows.push_back({"OtherWidth", {{f, a, 0, false}, {wider, a, 0, false}, {f, a, 0, false}}});
    rows.push_back(
        {"FewerRowsAndColumns", {{f, a, 0, false}, {fewer, a, 1, false}, {fewer, a, 0, false}, {f, a, 1, false}}});
    // Six grids round four kept ones, then back to the first two.
    std::vector<Build> round;
    for (int g : {0, 1, 2, 3, 4, 5, 0, 1, 5})
        round.push_back({f, turned(0.004f * static_cast<float>(g) - 0.01f), g % 2, false});
    rows.push_back({"RoundMoreThanKept", round});
    // The first entry, kept from another width, is written over by a build missing a row; the full rows must
    // then miss it (its row kept from the other width is no build of theirs).
    rows.push_back({"MissingRowInAReusedEntry",
                    {{wider, a, 0, false},
                     {f, turned(0.02f), 1, false},
                     {f, turned(0.03f), 1, false},
                     {f, turned(0.04f), 1, false},
                     {f, aShort, 0, false},
                     {f, a, 0, false}}});
    rows.push_back(
        {"RecordFormRowMissing", {{f, aShort, 0, true}, {f, a, 0, true}, {f, aShort, 1, true}, {f, aShort, 0, false}}});
    return rows;
}

std::string KeptName(const ::testing::TestParamInfo<KeptCase>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Sequences, KeptOisGrid, ::testing::ValuesIn(KeptCases()), KeptName);

}  // namespace
