// Sensor trace of the replay program: frames with their gyro, OIS and match samples, its CSV reader and writer.
#ifndef RUVOV3_TOOLS_REPLAY_TRACE_H
#define RUVOV3_TOOLS_REPLAY_TRACE_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace replay {

// One gyroscope sample: time on the frame clock's time base (ns), rates in rad/s.
struct GyroSample {
    int64_t timeNs = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const GyroSample& o) const { return timeNs == o.timeNs && x == o.x && y == o.y && z == o.z; }
};

// One OIS sample: time (ns) and the lens shift in the OIS driver's own units; z is the driver's third value.
struct OisSample {
    int64_t timeNs = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const OisSample& o) const { return timeNs == o.timeNs && x == o.x && y == o.y && z == o.z; }
};

// Part of the ISP crop that the match image covers, and the match image's size (pixels).
struct MatchImage {
    int32_t cropX = 0;
    int32_t cropY = 0;
    int32_t cropWidth = 0;
    int32_t cropHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const MatchImage& o) const {
        return cropX == o.cropX && cropY == o.cropY && cropWidth == o.cropWidth && cropHeight == o.cropHeight &&
               width == o.width && height == o.height;
    }
};

// One match between this frame (cur) and the previous one (ref), in match-image pixels; state 0 drops it.
struct MatchPoint {
    float curX = 0.0f;
    float curY = 0.0f;
    float refX = 0.0f;
    float refY = 0.0f;
    uint8_t state = 1;
    bool operator==(const MatchPoint& o) const {
        return curX == o.curX && curY == o.curY && refX == o.refX && refY == o.refY && state == o.state;
    }
};

// One camera frame and the samples that arrived since the frame before it.
// The engine's camera key: camera position shifted left 16 bits, or-ed with the camera index.
inline uint32_t CameraKey(int32_t position, int32_t index) {
    return (static_cast<uint32_t>(position) << 16) | static_cast<uint32_t>(index);
}

struct TraceFrame {
    int32_t index = 0;
    int64_t timeNs = 0;             // start of the first row's readout, ns
    float exposureMs = 0.0f;        // exposure time, ms
    float rollingShutterMs = 0.0f;  // readout time of the full sensor, ms
    float zoom = 1.0f;              // host zoom rate
    int32_t cameraPosition = 0;
    int32_t cameraIndex = 0;  // sensor id; 8 is the telephoto camera
    int32_t srcWidth = 0;
    int32_t srcHeight = 0;
    int32_t dstWidth = 0;
    int32_t dstHeight = 0;
    int32_t ispInWidth = 0;
    int32_t ispInHeight = 0;
    int32_t ispCrop[4] = {0, 0, 0, 0};  // x, y, width, height inside the ISP input
    int32_t frameRate = 0;              // frames per second
    std::vector<GyroSample> gyro;
    std::vector<OisSample> ois;
    bool hasMatches = false;
    MatchImage matchImage;
    std::vector<MatchPoint> matches;

    bool operator==(const TraceFrame& o) const;
};

struct Trace {
    std::vector<TraceFrame> frames;
    bool operator==(const Trace& o) const { return frames == o.frames; }
};

// Where a trace stopped being readable: "file:line: what", or "file: what" for a file that cannot be read.
struct ParseError {
    std::string file;
    int line = 0;
    std::string what;
    std::string Text() const;
};

// Reads a trace one frame at a time, so that memory does not grow with the trace's length.
class TraceReader {
  public:
    TraceReader(std::istream& in, std::string fileName);
    // The next frame with its samples; false at the end of the trace or at its first malformed line (Failed()).
    bool Next(TraceFrame* frame);
    bool Failed() const { return failed_; }
    const ParseError& Error() const { return error_; }
    int FramesRead() const { return framesRead_; }

  private:
    bool Fail(const std::string& what);
    // Reads lines into pending_ up to the next frame line (kept in pending_ for the call after).
    bool ReadFrameBody(TraceFrame* frame);

    std::istream& in_;
    ParseError error_;
    bool failed_ = false;
    bool ended_ = false;
    int lineNo_ = 0;
    int framesRead_ = 0;
    bool havePending_ = false;  // pending_ holds a frame line read but not yet handed out
    TraceFrame pending_;
    std::string line_;
};

// Opens a trace file for reading; false with "file: what" when it cannot be opened or is a directory.
bool OpenTraceFile(const std::string& path, std::ifstream* in, ParseError* error);

// Reads a whole trace. Answers false with the first malformed line; the trace is then incomplete.
bool ParseTrace(std::istream& in, const std::string& fileName, Trace* trace, ParseError* error);
bool ReadTraceFile(const std::string& path, Trace* trace, ParseError* error);

// Writes the trace in the layout ParseTrace reads; numbers in their shortest form that reads back exactly.
void WriteTrace(std::ostream& out, const Trace& trace);
// The same a frame at a time: the comment lines first, then each frame.
void WriteTraceHeader(std::ostream& out);
void WriteTraceFrame(std::ostream& out, const TraceFrame& frame);
bool WriteTraceFile(const std::string& path, const Trace& trace);

}  // namespace replay

#endif
