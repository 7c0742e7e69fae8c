// The per-frame parameter the replay host builds from a trace frame: every value in its field, packs as a host
// hands them over.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/replay/Host.h"

namespace {

// Builds the one frame the tests below share. Fields that could be mixed up hold different values,
// such as 4000, 3600 and 4100 for the three widths, so a value copied into the wrong field fails a
// check. Each list has two entries, which lets the tests look past the first element.
replay::TraceFrame Frame() {
    replay::TraceFrame f;
    f.index = 41;
    // Too large for 32 bits, and the trailing 123 would be lost in a float, so a narrowed time
    // stamp shows up.
    f.timeNs = 5'000'000'123;
    // 8.5 and 13.25 are exact in binary, as is 8.5 * 1000 = 8500, so the tests can compare them
    // with EXPECT_EQ rather than a tolerance.
    f.exposureMs = 8.5f;
    f.rollingShutterMs = 13.25f;
    f.zoom = 20.0f;
    f.cameraPosition = 1;
    f.cameraIndex = 8;
    f.srcWidth = 4000;
    f.srcHeight = 3000;
    f.dstWidth = 3600;
    f.dstHeight = 2700;
    f.ispInWidth = 4100;
    f.ispInHeight = 3100;
    f.ispCrop[0] = 1000;
    f.ispCrop[1] = 750;
    f.ispCrop[2] = 2000;
    f.ispCrop[3] = 1500;
    f.frameRate = 60;
    f.gyro = {{4'990'000'000, 0.5, -0.25, 0.125}, {4'995'000'000, 1.0, 2.0, 3.0}};
    // The second sample's 3e12 lies far beyond a 32-bit integer's limit of about 2.1e9, to
    // exercise the limiting of the raw codes.
    f.ois = {{4'996'000'000, 1.5, -2.5, 0.0}, {4'998'000'000, 3e12, -3e12, 0.0}};
    f.hasMatches = true;
    f.matchImage = replay::MatchImage{10, 20, 2000, 1500, 640, 480};
    f.matches = {{1.0f, 2.0f, 3.0f, 4.0f, 1}, {5.0f, 6.0f, 7.0f, 8.0f, 0}};
    return f;
}

// Only its address matters: the parameter must carry this very pointer, so the contents can stay
// zero.
const SensorCfgInfo kSensorCfg = {};

// A field of a byte-packed record by value: the checks must not bind a reference to a misaligned field.
template <typename T>
T Val(T v) {
    return v;
}

TEST(FillWarpParam, FrameDescriptionFromTheFrameLine) {
    const replay::TraceFrame f = Frame();
    // The filled parameter holds pointers to sample and match records, so f and h stay in scope
    // for as long as p is read.
    replay::HostFrame h = replay::MakeHostFrame(f);
    CalculateWarpInfoParam p;
    // A non-zero fill exposes fields that are never written: a 32-bit integer left alone would
    // read -1414812757, not a plausible 0.
    std::memset(&p, 0xAB, sizeof(p));
    replay::FillWarpParam(f, &h, &kSensorCfg, &p);
    const WarpInfoParam& w = p.warpInfoParam;
    EXPECT_EQ(Val(w.index), 41);
    EXPECT_EQ(Val(w.timeStamp), 5'000'000'123);
    EXPECT_EQ(Val(w.cameraPosition), 1);
    EXPECT_EQ(Val(w.cameraIndex), 8);
    EXPECT_EQ(Val(w.frameRate), 60);
    EXPECT_EQ(Val(w.exposureTime), 8500.0f);  // the trace's ms handed on as the record's us
    EXPECT_EQ(Val(w.rollingShutterTime), 13.25f);
    EXPECT_EQ(Val(w.zoomRate), 20.0f);
    // Frame() supplies nothing for the crop ratio or the mode; they are expected at the fixed
    // values 1 and 0.
    EXPECT_EQ(Val(w.baseCropRatio), 1.0f);
    EXPECT_EQ(Val(w.inputOutMode), 0);
    EXPECT_EQ(Val(w.srcWidth), 4000);
    EXPECT_EQ(Val(w.srcHeight), 3000);
    EXPECT_EQ(Val(w.dstWidth), 3600);
    EXPECT_EQ(Val(w.dstHeight), 2700);
    EXPECT_EQ(Val(w.ispInW), 4100);
    EXPECT_EQ(Val(w.ispInH), 3100);
    EXPECT_EQ(Val(w.ispCropRegion[0]), 1000);
    EXPECT_EQ(Val(w.ispCropRegion[1]), 750);
    EXPECT_EQ(Val(w.ispCropRegion[2]), 2000);
    EXPECT_EQ(Val(w.ispCropRegion[3]), 1500);
    EXPECT_EQ(Val(w.isSuperMarco), 0);
    EXPECT_EQ(Val(w.pureAngleZ), 0.0f);
    // Everything the frame line does not give is zero, not left over from the record's old bytes.
    EXPECT_EQ(Val(p.accDataPack.isValid), 0);
    EXPECT_EQ(Val(p.laserDataPack.isValid), 0);
    EXPECT_EQ(Val(p.faceInfoPack.isValid), 0);
    EXPECT_EQ(Val(p.srcBufferInfo), nullptr);
    EXPECT_EQ(Val(p.sensorCfgInfo), &kSensorCfg);
}

TEST(FillWarpParam, PacksPointAtTheFramesSamplesAndMatches) {
    const replay::TraceFrame f = Frame();
    replay::HostFrame h = replay::MakeHostFrame(f);
    CalculateWarpInfoParam p;
    replay::FillWarpParam(f, &h, &kSensorCfg, &p);

    EXPECT_EQ(Val(p.gyroDataPack.isValid), 1);
    EXPECT_EQ(Val(p.gyroDataPack.structSize), sizeof(GyroData));
    // Stops the test here on a wrong length, since element 1 is read next. Reading the second
    // element also checks the spacing of the records, which the first alone would not.
    ASSERT_EQ(Val(p.gyroDataPack.dataArrayLen), 2u);
    const GyroData& g = p.gyroDataPack.gyroData[1];
    EXPECT_EQ(Val(g.timeStamp), 4'995'000'000);
    EXPECT_EQ(Val(g.x), 1.0);
    EXPECT_EQ(Val(g.y), 2.0);
    EXPECT_EQ(Val(g.z), 3.0);

    EXPECT_EQ(Val(p.oisDataPack.isValid), 1);
    EXPECT_EQ(Val(p.oisDataPack.structSize), sizeof(OISData));
    ASSERT_EQ(Val(p.oisDataPack.dataArrayLen), 2u);
    EXPECT_EQ(Val(p.oisDataPack.cameraPosition), 1);
    EXPECT_EQ(Val(p.oisDataPack.cameraIndex), 8);
    const OISData& o = p.oisDataPack.oisData[0];
    EXPECT_EQ(Val(o.timeStamp), 4'996'000'000);
    EXPECT_EQ(Val(o.x), 1.5);
    EXPECT_EQ(Val(o.y), -2.5);
    // The raw codes drop the fraction towards zero: 1.5 gives 1 and -2.5 gives -2, where rounding
    // down would give -3. The unrounded values stay in x and y.
    EXPECT_EQ(Val(o.rawX), 1);
    EXPECT_EQ(Val(o.rawY), -2);
    // A value beyond the raw code's range is held to it rather than converted out of range.
    EXPECT_EQ(Val(p.oisDataPack.oisData[1].rawX), 2147483647);
    // The lowest 32-bit integer, written as a difference because 2147483648 itself does not fit an
    // int.
    EXPECT_EQ(Val(p.oisDataPack.oisData[1].rawY), -2147483647 - 1);

    // The match pack is reached through a pointer that is null for a frame without matches, so it
    // is checked before being dereferenced.
    ASSERT_NE(Val(p.imgMatchDataPack), nullptr);
    const ImgMatchDataPack& m = *p.imgMatchDataPack;
    EXPECT_EQ(Val(m.isValid), 1);
    EXPECT_EQ(Val(m.matchInfo.orbCropX), 10);
    EXPECT_EQ(Val(m.matchInfo.orbCropY), 20);
    EXPECT_EQ(Val(m.matchInfo.orbCropWidth), 2000);
    EXPECT_EQ(Val(m.matchInfo.orbCropHeight), 1500);
    EXPECT_EQ(Val(m.matchInfo.orbWidth), 640);
    EXPECT_EQ(Val(m.matchInfo.orbHeight), 480);
    // Both matches count, including the second, whose state is 0: entries are handed over with
    // their state, not filtered by it.
    ASSERT_EQ(Val(m.matchInfo.matchNum), 2);
    EXPECT_EQ(Val(m.matchInfo.matches[1].curX), 5.0f);
    EXPECT_EQ(Val(m.matchInfo.matches[1].curY), 6.0f);
    EXPECT_EQ(Val(m.matchInfo.matches[1].refX), 7.0f);
    EXPECT_EQ(Val(m.matchInfo.matches[1].refY), 8.0f);
    EXPECT_EQ(Val(m.matchInfo.matches[1].state), 0);
}

TEST(FillWarpParam, MatchCountRestoredAfterTheEngineZeroedIt) {
    const replay::TraceFrame f = Frame();
    replay::HostFrame h = replay::MakeHostFrame(f);
    CalculateWarpInfoParam p;
    replay::FillWarpParam(f, &h, &kSensorCfg, &p);
    // Plays the engine's part by writing through the parameter's pointer. The second fill reuses
    // the same HostFrame, so it has to set the count again from the frame's two matches instead of
    // relying on what the first fill left.
    p.imgMatchDataPack->matchInfo.matchNum = 0;
    replay::FillWarpParam(f, &h, &kSensorCfg, &p);
    EXPECT_EQ(Val(p.imgMatchDataPack->matchInfo.matchNum), 2);
}

TEST(FillWarpParam, FrameWithoutSamplesOrMatches) {
    replay::TraceFrame f = Frame();
    f.gyro.clear();
    f.ois.clear();
    // The flag and the list are cleared together so that the frame stays consistent.
    f.hasMatches = false;
    f.matches.clear();
    replay::HostFrame h = replay::MakeHostFrame(f);
    CalculateWarpInfoParam p;
    replay::FillWarpParam(f, &h, &kSensorCfg, &p);
    // Invalid packs that still point at a record, as a host with its sample buffers allocated hands them over.
    EXPECT_EQ(Val(p.gyroDataPack.isValid), 0);
    EXPECT_NE(Val(p.gyroDataPack.gyroData), nullptr);
    EXPECT_EQ(Val(p.gyroDataPack.dataArrayLen), 0u);
    EXPECT_EQ(Val(p.oisDataPack.isValid), 0);
    EXPECT_NE(Val(p.oisDataPack.oisData), nullptr);
    EXPECT_EQ(Val(p.oisDataPack.dataArrayLen), 0u);
    // Unlike the gyro and OIS packs, absent matches are shown by a null pointer, not by a pack
    // marked invalid.
    EXPECT_EQ(Val(p.imgMatchDataPack), nullptr);
}

}  // namespace
