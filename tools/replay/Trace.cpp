// Sensor trace CSV: one record per line, the record kind first; samples belong to the frame line above them.
#include "tools/replay/Trace.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace replay {

// Reads the line-based trace text into TraceFrame values and writes such values back out. A frame
// is complete only when the next frame line or the end of input turns up, so TraceReader reads one
// frame line ahead, parks it in pending_ and hands it out on the following Next. Each line is
// split at commas into a Fields object, which converts the values and keeps the first complaint;
// the reader turns that into a ParseError with file and line, and stops for good. The writer emits
// records in the order the reader demands, with numbers that read back exactly.
bool TraceFrame::operator==(const TraceFrame& o) const {
    return index == o.index && timeNs == o.timeNs && exposureMs == o.exposureMs &&
           rollingShutterMs == o.rollingShutterMs && zoom == o.zoom && cameraPosition == o.cameraPosition &&
           cameraIndex == o.cameraIndex && srcWidth == o.srcWidth && srcHeight == o.srcHeight &&
           dstWidth == o.dstWidth && dstHeight == o.dstHeight && ispInWidth == o.ispInWidth &&
           ispInHeight == o.ispInHeight && ispCrop[0] == o.ispCrop[0] && ispCrop[1] == o.ispCrop[1] &&
           ispCrop[2] == o.ispCrop[2] && ispCrop[3] == o.ispCrop[3] && frameRate == o.frameRate && gyro == o.gyro &&
           ois == o.ois && hasMatches == o.hasMatches && matchImage == o.matchImage && matches == o.matches;
}

std::string ParseError::Text() const {
    return line > 0 ? file + ":" + std::to_string(line) + ": " + what : file + ": " + what;
}

namespace {

// A carriage return is stripped only at the end, so lines ending in CR LF read like those ending
// in LF. The result is a view into the caller's text, not a copy.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The values of one record line after its kind, and the first complaint about them.
class Fields {
  public:
    // Kind and values are views into the reader's line buffer, so a Fields object must not be used
    // after the next line has been read.
    Fields(std::string_view kind, std::vector<std::string_view> values) : kind_(kind), values_(std::move(values)) {}

    size_t Count() const { return values_.size(); }
    const std::string& Error() const { return error_; }
    bool Failed() const { return !error_.empty(); }

    void Int64(size_t i, const char* name, int64_t* out) { Integer(i, name, out); }

    // An int32 within [low, high].
    void Int32(size_t i, const char* name, int32_t* out, int64_t low, int64_t high) {
        // Read as 64 bits first, so that 3000000000 is reported together with the allowed range.
        // On any failure *out keeps its old value.
        int64_t v = 0;
        if (!Integer(i, name, &v)) return;
        if (v < low || v > high) {
            Fail(std::string(name) + " " + std::to_string(v) + " is outside " + std::to_string(low) + " .. " +
                 std::to_string(high));
            return;
        }
        *out = static_cast<int32_t>(v);
    }

    void Double(size_t i, const char* name, double* out) { Real(i, name, out); }
    void Float(size_t i, const char* name, float* out) { Real(i, name, out); }

    // Only the first complaint is kept. The Read functions can therefore read value after value
    // and leave it to the caller to check once at the end.
    void Fail(const std::string& what) {
        if (error_.empty()) error_ = std::string(kind_) + ": " + what;
    }

  private:
    template <typename T>
    bool Integer(size_t i, const char* name, T* out) {
        return Parse(i, name, "an integer", out);
    }

    template <typename T>
    bool Real(size_t i, const char* name, T* out) {
        T v{};
        if (!Parse(i, name, "a number", &v)) return false;
        // from_chars accepts "inf" and "nan" as numbers, so they have to be turned away here.
        if (!std::isfinite(v)) {
            Fail(std::string(name) + " '" + std::string(values_[i]) + "' is not finite");
            return false;
        }
        *out = v;
        return true;
    }

    // Value i read whole as a T; an integer beyond T's range is told apart, anything else is "not <kind>".
    template <typename T>
    bool Parse(size_t i, const char* name, const char* kind, T* out) {
        // Once something has failed, nothing more is parsed. The index below is not checked, so
        // CountIs must have accepted the line before any value is read.
        if (Failed()) return false;
        std::string_view text = values_[i];
        T v{};
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (std::is_integral<T>::value && ec == std::errc::result_out_of_range) {
            Fail(std::string(name) + " '" + std::string(text) + "' is out of range");
            return false;
        }
        // The whole text must be used up: "1.5" read as an integer stops at the point and is
        // refused, as is an empty value. A real number beyond T's range also ends up here.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
            Fail(std::string(name) + " '" + std::string(text) + "' is not " + kind);
            return false;
        }
        *out = v;
        return true;
    }

    std::string_view kind_;
    std::vector<std::string_view> values_;
    std::string error_;
};

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kCameraIdMax = 65535;  // position and index share one 32-bit camera key, 16 bits each

// Values of each record kind after the kind itself.
constexpr size_t kFrameValues = 18;
constexpr size_t kSampleValues = 4;
constexpr size_t kMatchImageValues = 6;
constexpr size_t kMatchValues = 4;  // a fifth, the state, may follow

// The indices are the column order of the frame line. WriteTraceFrame and the header text list the
// same order, so a new column has to be added in all three places and in kFrameValues.
void ReadFrame(Fields& f, TraceFrame* frame) {
    f.Int32(0, "index", &frame->index, kInt32Min, kInt32Max);
    f.Int64(1, "time_ns", &frame->timeNs);
    f.Float(2, "exposure_ms", &frame->exposureMs);
    f.Float(3, "rolling_shutter_ms", &frame->rollingShutterMs);
    f.Float(4, "zoom", &frame->zoom);
    f.Int32(5, "camera_position", &frame->cameraPosition, 0, kCameraIdMax);
    f.Int32(6, "camera_index", &frame->cameraIndex, 0, kCameraIdMax);
    f.Int32(7, "src_width", &frame->srcWidth, 1, kInt32Max);
    f.Int32(8, "src_height", &frame->srcHeight, 1, kInt32Max);
    f.Int32(9, "dst_width", &frame->dstWidth, 1, kInt32Max);
    f.Int32(10, "dst_height", &frame->dstHeight, 1, kInt32Max);
    f.Int32(11, "isp_in_width", &frame->ispInWidth, 1, kInt32Max);
    f.Int32(12, "isp_in_height", &frame->ispInHeight, 1, kInt32Max);
    f.Int32(13, "isp_crop_x", &frame->ispCrop[0], 0, kInt32Max);
    f.Int32(14, "isp_crop_y", &frame->ispCrop[1], 0, kInt32Max);
    f.Int32(15, "isp_crop_width", &frame->ispCrop[2], 1, kInt32Max);
    f.Int32(16, "isp_crop_height", &frame->ispCrop[3], 1, kInt32Max);
    f.Int32(17, "frame_rate", &frame->frameRate, 1, 1000);
    // The sign checks make sense only once every value has been read. Zero passes for exposure and
    // rolling shutter, but not for zoom.
    if (f.Failed()) return;
    if (frame->exposureMs < 0.0f) f.Fail("exposure_ms must not be negative");
    if (frame->rollingShutterMs < 0.0f) f.Fail("rolling_shutter_ms must not be negative");
    if (frame->zoom <= 0.0f) f.Fail("zoom must be positive");
}

void ReadSample(Fields& f, int64_t* timeNs, double* x, double* y, double* z) {
    f.Int64(0, "time_ns", timeNs);
    f.Double(1, "x", x);
    f.Double(2, "y", y);
    f.Double(3, "z", z);
}

void ReadMatchImage(Fields& f, MatchImage* image) {
    f.Int32(0, "crop_x", &image->cropX, 0, kInt32Max);
    f.Int32(1, "crop_y", &image->cropY, 0, kInt32Max);
    f.Int32(2, "crop_width", &image->cropWidth, 1, kInt32Max);
    f.Int32(3, "crop_height", &image->cropHeight, 1, kInt32Max);
    f.Int32(4, "image_width", &image->width, 1, kInt32Max);
    f.Int32(5, "image_height", &image->height, 1, kInt32Max);
}

void ReadMatch(Fields& f, MatchPoint* match) {
    f.Float(0, "cur_x", &match->curX);
    f.Float(1, "cur_y", &match->curY);
    f.Float(2, "ref_x", &match->refX);
    f.Float(3, "ref_y", &match->refY);
    // Without a fifth value the state stays as MatchPoint initialises it. The writer leaves out a
    // state of 1, so a round trip relies on that initial value being 1.
    if (f.Count() > kMatchValues) {
        int32_t state = 1;
        f.Int32(4, "state", &state, 0, 255);
        match->state = static_cast<uint8_t>(state);
    }
}

// Accepts expected up to expected + optional values, so a match line may have 4 or 5. Empty values
// count too: a trailing comma adds one.
bool CountIs(Fields& f, size_t expected, size_t optional = 0) {
    if (f.Count() >= expected && f.Count() <= expected + optional) return true;
    std::string need = std::to_string(expected);
    if (optional > 0) need += " or " + std::to_string(expected + optional);
    f.Fail(need + " values expected, " + std::to_string(f.Count()) + " found");
    return false;
}

}  // namespace

// The stream is held by reference and must outlive the reader. The file name is stored at once, so
// every later error carries it.
TraceReader::TraceReader(std::istream& in, std::string fileName) : in_(in) { error_.file = std::move(fileName); }

// Always returns false, so callers can fail and return in one statement. The failure is lasting:
// Next gives no more frames after it.
bool TraceReader::Fail(const std::string& what) {
    failed_ = true;
    error_.line = lineNo_;
    error_.what = what;
    return false;
}

// For the lines frame A, gyro, frame B, the first call returns A with its gyro sample and leaves B
// in pending_, the second returns B at the end of input, and the third returns false. False means
// either the end or an error; Failed() tells which.
bool TraceReader::Next(TraceFrame* frame) {
    if (failed_ || ended_) return false;
    if (!havePending_ && !ReadFrameBody(nullptr)) return false;  // up to the first frame line
    if (!havePending_) {
        ended_ = true;
        if (framesRead_ == 0) {
            ++lineNo_;
            return Fail("no frame line in the trace");
        }
        return false;
    }
    *frame = std::move(pending_);
    // Must be cleared before the body is read, because ReadFrameBody sets it again when it meets
    // the next frame line.
    havePending_ = false;
    // An error in this frame's samples or in the frame line after them withholds this frame as
    // well; *frame may then be partly filled.
    if (!ReadFrameBody(frame)) return false;
    ++framesRead_;
    return true;
}

// Adds samples to current until the next frame line, which goes to pending_, or the end of input.
// Both return true and are told apart by havePending_. A null current means no frame line has been
// seen yet, so any sample is an error.
bool TraceReader::ReadFrameBody(TraceFrame* current) {
    while (std::getline(in_, line_)) {
        ++lineNo_;
        std::string_view text = Trim(line_);
        if (text.empty() || text.front() == '#') continue;
        std::vector<std::string_view> parts;
        size_t start = 0;
        // Empty values are kept, so "gyro,5,,1,2" still has four values and fails on x instead of
        // shifting the later ones. At least one part always results.
        while (true) {
            size_t comma = text.find(',', start);
            parts.push_back(Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        std::string_view kind = parts.front();
        Fields fields(kind, std::vector<std::string_view>(parts.begin() + 1, parts.end()));
        if (kind != "frame" && kind != "gyro" && kind != "ois" && kind != "matches" && kind != "match") {
            return Fail("unknown record '" + std::string(kind) + "'");
        }
        if (kind != "frame" && current == nullptr) {
            return Fail(std::string(kind) + ": sample before the first frame line");
        }
        if (kind == "frame") {
            // Starts from a fresh frame, since the old one was moved from and its samples must not
            // carry over.
            pending_ = TraceFrame();
            if (CountIs(fields, kFrameValues)) ReadFrame(fields, &pending_);
            // Frame times must strictly increase, so an equal time is refused too. The first frame
            // has nothing to compare with.
            if (!fields.Failed() && current != nullptr && pending_.timeNs <= current->timeNs) {
                fields.Fail("time_ns " + std::to_string(pending_.timeNs) + " is not after the previous frame's " +
                            std::to_string(current->timeNs));
            }
            // Leaves before havePending_ is set, so a half-read frame line is never handed out.
            if (fields.Failed()) return Fail(fields.Error());
            havePending_ = true;
            return true;
        } else if (kind == "gyro" || kind == "ois") {
            int64_t t = 0;
            double x = 0.0, y = 0.0, z = 0.0;
            if (CountIs(fields, kSampleValues)) ReadSample(fields, &t, &x, &y, &z);
            if (fields.Failed()) return Fail(fields.Error());
            if (kind == "gyro") {
                current->gyro.push_back(GyroSample{t, x, y, z});
            } else {
                current->ois.push_back(OisSample{t, x, y, z});
            }
        } else if (kind == "matches") {
            // The flag is kept apart from the list, so a matches line with no match lines after it
            // differs from having no matches line at all.
            if (current->hasMatches) return Fail("matches: a second matches line in one frame");
            if (CountIs(fields, kMatchImageValues)) ReadMatchImage(fields, &current->matchImage);
            if (fields.Failed()) return Fail(fields.Error());
            current->hasMatches = true;
        } else {
            if (!current->hasMatches) return Fail("match: no matches line before it in this frame");
            MatchPoint match;
            if (CountIs(fields, kMatchValues, 1)) ReadMatch(fields, &match);
            if (fields.Failed()) return Fail(fields.Error());
            current->matches.push_back(match);
        }
    }
    // getline stops both at the end of input and on a read error; only bad() marks the latter,
    // which would otherwise pass for a shorter trace.
    if (in_.bad()) {
        ++lineNo_;
        return Fail("read error");
    }
    return true;
}

// On failure the frames read before the error stay in the trace. Reusing the moved-from frame is
// fine because Next assigns it as a whole.
bool ParseTrace(std::istream& in, const std::string& fileName, Trace* trace, ParseError* error) {
    trace->frames.clear();
    TraceReader reader(in, fileName);
    TraceFrame frame;
    while (reader.Next(&frame)) trace->frames.push_back(std::move(frame));
    *error = reader.Error();
    return !reader.Failed();
}

bool OpenTraceFile(const std::string& path, std::ifstream* in, ParseError* error) {
    error->file = path;
    error->line = 0;
    struct stat st;
    // On some platforms a directory opens like a file and fails only when read, so it is caught
    // beforehand. If stat itself fails, the open below reports the reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error->what = "is a directory, not a trace file";
        return false;
    }
    in->open(path);
    if (!*in) {
        error->what = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadTraceFile(const std::string& path, Trace* trace, ParseError* error) {
    std::ifstream in;
    if (!OpenTraceFile(path, &in, error)) return false;
    return ParseTrace(in, path, trace, error);
}

namespace {

// Shortest text that reads back to the same value.
template <typename T>
std::string Num(T v) {
    // T stays float for float fields, so 0.1f is written as 0.1 and not with the longer digits of
    // its double value. The buffer is ample for the shortest form of a double.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

}  // namespace

void WriteTrace(std::ostream& out, const Trace& trace) {
    WriteTraceHeader(out);
    for (const TraceFrame& f : trace.frames) WriteTraceFrame(out, f);
}

// The lines start with '#', which the reader skips, so the header is optional in a trace.
void WriteTraceHeader(std::ostream& out) {
    out << "# ruvov3 sensor trace (layout: tools/replay/README.md)\n";
    out << "# frame,index,time_ns,exposure_ms,rolling_shutter_ms,zoom,camera_position,camera_index,src_width,"
           "src_height,dst_width,dst_height,isp_in_width,isp_in_height,isp_crop_x,isp_crop_y,isp_crop_width,"
           "isp_crop_height,frame_rate\n";
    out << "# gyro,time_ns,x,y,z  (rad/s)   ois,time_ns,x,y,z   matches,crop_x,crop_y,crop_width,crop_height,"
           "image_width,image_height   match,cur_x,cur_y,ref_x,ref_y[,state]\n";
}

// The frame line comes first because samples belong to the frame above them, and the matches line
// comes before its match lines because the reader refuses the reverse. Matches are written only
// when hasMatches is set.
void WriteTraceFrame(std::ostream& out, const TraceFrame& f) {
    out << "frame," << f.index << ',' << f.timeNs << ',' << Num(f.exposureMs) << ',' << Num(f.rollingShutterMs)
        << ',' << Num(f.zoom) << ',' << f.cameraPosition << ',' << f.cameraIndex << ',' << f.srcWidth << ','
        << f.srcHeight << ',' << f.dstWidth << ',' << f.dstHeight << ',' << f.ispInWidth << ',' << f.ispInHeight
        << ',' << f.ispCrop[0] << ',' << f.ispCrop[1] << ',' << f.ispCrop[2] << ',' << f.ispCrop[3] << ','
        << f.frameRate << '\n';
    for (const GyroSample& s : f.gyro) {
        out << "gyro," << s.timeNs << ',' << Num(s.x) << ',' << Num(s.y) << ',' << Num(s.z) << '\n';
    }
    for (const OisSample& s : f.ois) {
        out << "ois," << s.timeNs << ',' << Num(s.x) << ',' << Num(s.y) << ',' << Num(s.z) << '\n';
    }
    if (f.hasMatches) {
        const MatchImage& m = f.matchImage;
        out << "matches," << m.cropX << ',' << m.cropY << ',' << m.cropWidth << ',' << m.cropHeight << ','
            << m.width << ',' << m.height << '\n';
        for (const MatchPoint& p : f.matches) {
            out << "match," << Num(p.curX) << ',' << Num(p.curY) << ',' << Num(p.refX) << ',' << Num(p.refY);
            // The cast makes the state print as a number; a uint8_t would go out as a character.
            if (p.state != 1) out << ',' << static_cast<int>(p.state);
            out << '\n';
        }
    }
}

bool WriteTraceFile(const std::string& path, const Trace& trace) {
    std::ofstream out(path);
    if (!out) return false;
    WriteTrace(out, trace);
    // Flushed before the stream is tested, so that a write error still held in the buffer, such as
    // a full disk, shows in the result. After a failure a partial file may remain.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace replay
