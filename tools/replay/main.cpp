// Replay program: drives the engine over a sensor trace through the six C entries, as a camera host does.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ruvov3.h"
#include "tools/replay/Host.h"
#include "tools/replay/Report.h"
#include "tools/replay/Trace.h"
#include "tools/replay/TraceGenerator.h"
#include "tools/replay/Warnings.h"

namespace {

// Exit statuses (tools/replay/README.md).
constexpr int kExitDone = 0;
// An input that cannot be read or an output that cannot be written.
constexpr int kExitIo = 1;
// A malformed line inside a trace that did open; TraceError() tells the two apart by the line
// number.
constexpr int kExitBadTrace = 2;
// The run went to its end and its files were written, but the summary lists failures.
constexpr int kExitFrameFailed = 3;
// CreateAlgo or StartAlgo did not answer RC_OK, so no frame was replayed.
constexpr int kExitStartFailed = 4;
// Also the status when --grid-svg names a frame for which no grid was delivered.
constexpr int kExitUsage = 5;

constexpr char kUsage[] =
    "usage: ruvov3_replay [options] [TRACE]\n"
    "  TRACE               sensor trace (CSV, tools/replay/README.md); without it the built-in trace\n"
    "  --svg FILE          plot of the raw and delivered paths per axis (default: paths.svg)\n"
    "  -o FILE             per-frame CSV (default: frames.csv beside the plot)\n"
    "  --summary FILE      the summary as key=value lines\n"
    "  --grid FILE         every delivered grid, one line per grid point\n"
    "  --grid-svg N        picture of the grid delivered for frame index N (grid-N.svg beside the plot)\n"
    "  --no-timing         no call times, so that two runs of one trace give equal files\n"
    "  --write-trace FILE  write the built-in trace to FILE and exit\n"
    "  --algo-config FILE  algorithm configuration file (default: the sample in config/)\n"
    "  --pq-config FILE    PQ parameter file (default: the sample in config/)\n"
    "  -h, --help          this text\n";

// An empty path means that the option was not given: no trace path selects the built-in trace, no
// grid or summary path leaves that file out, and an empty csvPath is filled in by main() from
// svgPath.
struct Options {
    std::string tracePath;
    std::string csvPath;
    std::string svgPath = "paths.svg";
    std::string summaryPath;
    std::string gridPath;
    // A flag of its own, since 0 is a valid frame index and cannot stand for "not asked".
    bool gridSvg = false;
    int32_t gridSvgFrame = 0;
    bool timing = true;
    std::string writeTracePath;
    std::string algoPath = RUVOV3_REPLAY_CONFIG_DIR "/algo_config.xml";
    std::string pqPath = RUVOV3_REPLAY_CONFIG_DIR "/param_pq.xml";
};

// Takes a whole decimal number that fits int32_t, negative ones included, and leaves *out alone on
// failure.
bool ParseFrameNumber(const std::string& text, int32_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The end test refuses trailing text such as "12x", and text without digits, where end stays
    // at the start. 3000000000 fits long long but fails the int32 limit.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Answers -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option or trace. The bound is tested first because argv[argc] is a
        // null pointer.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
            *out = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return kExitDone;
        } else if (a == "-o") {
            ok = value(&o->csvPath);
        } else if (a == "--svg") {
            ok = value(&o->svgPath);
        } else if (a == "--summary") {
            ok = value(&o->summaryPath);
        } else if (a == "--grid") {
            ok = value(&o->gridPath);
        } else if (a == "--grid-svg") {
            std::string n;
            ok = value(&n);
            // A missing value skips this message and falls through to the common "needs a value"
            // one below.
            if (ok && !ParseFrameNumber(n, &o->gridSvgFrame)) {
                std::cerr << "replay: --grid-svg needs a frame index, not '" << n << "'\n" << kUsage;
                return kExitUsage;
            }
            o->gridSvg = true;
        } else if (a == "--no-timing") {
            o->timing = false;
        } else if (a == "--write-trace") {
            ok = value(&o->writeTracePath);
        } else if (a == "--algo-config") {
            ok = value(&o->algoPath);
        } else if (a == "--pq-config") {
            // Must come after the known options, as it catches whatever else starts with a dash.
            ok = value(&o->pqPath);
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "replay: unknown option " << a << "\n" << kUsage;
            return kExitUsage;
        } else if (a.empty()) {
            // An empty tracePath means the built-in trace, so an empty argument, say from an unset
            // shell variable, would otherwise replay that without a word.
            std::cerr << "replay: an empty trace name\n" << kUsage;
            return kExitUsage;
        } else if (o->tracePath.empty()) {
            o->tracePath = a;
        } else {
            std::cerr << "replay: more than one trace given\n" << kUsage;
            return kExitUsage;
        }
        if (!ok) {
            std::cerr << "replay: " << a << " needs a value\n" << kUsage;
            return kExitUsage;
        }
    }
    return -1;
}

// The folder part of a path, with its slash; empty for a bare file name.
std::string FolderOf(const std::string& path) {
    // "out/paths.svg" gives "out/", so a file name can be appended directly; a bare "paths.svg"
    // gives "" and stays in the working directory.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads errno when called, so nothing that may change errno should come between the failed
// operation and this call.
std::string Reason() { return std::strerror(errno); }

// A configuration file the engine will read: named before StartAlgo when it cannot be read.
bool Readable(const std::string& path, const char* what) {
    std::ifstream in(path);
    if (in) return true;
    std::cerr << "replay: cannot read the " << what << " " << path << ": " << Reason() << "\n";
    return false;
}

bool OpenOutput(const std::string& path, const char* what, std::ofstream* out) {
    // Opening in the default mode empties an existing file, which is why main() does it only after
    // the trace and the configuration files have been checked.
    out->open(path);
    if (*out) return true;
    std::cerr << "replay: cannot write the " << what << " " << path << ": " << Reason() << "\n";
    return false;
}

std::string Duration(double seconds) {
    char buf[32];
    if (seconds < 60.0) {
        std::snprintf(buf, sizeof(buf), "%.1f s", seconds);
    } else {
        // Rounds to whole seconds before splitting, so that the seconds part cannot show 60: 125.4
        // s becomes 125 and prints as 2:05 min.
        const long s = static_cast<long>(seconds + 0.5);
        std::snprintf(buf, sizeof(buf), "%ld:%02ld min", s / 60, s % 60);
    }
    return buf;
}

// Progress on standard error with the time so far and an estimate of what remains: one line rewritten in
// place on a terminal, else a line per tenth of the run.
class Progress {
  public:
    explicit Progress(size_t total)
        : total_(total), tty_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
    void Update(size_t done) {
        const bool last = done == total_;
        if (tty_) {
            if (done % 10 != 0 && !last) return;
        } else {
            // 180 frames give a step of 18 and ten lines. Below ten frames the division would give
            // 0 and the remainder would divide by zero, hence 1.
            const size_t step = total_ >= 10 ? total_ / 10 : 1;
            if (done % step != 0 && !last) return;
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Assumes that the remaining frames take the average time so far: 60 of 180 frames in 6 s
        // leaves 120 * 0.1 = 12 s.
        const double left = done > 0 ? elapsed / static_cast<double>(done) * static_cast<double>(total_ - done) : 0.0;
        // The carriage return rewrites the line on a terminal, and the trailing blanks cover the
        // tail of a slightly longer text before it. The last update ends with a newline so that
        // later messages start on their own line.
        std::fprintf(stderr, "%sreplay: frame %zu of %zu, %s elapsed, about %s left%s", tty_ ? "\r" : "", done,
                     total_, Duration(elapsed).c_str(), Duration(left).c_str(), tty_ && !last ? "   " : "\n");
        std::fflush(stderr);
    }

  private:
    size_t total_;
    bool tty_;
    std::chrono::steady_clock::time_point start_;
};

// The frames of the run: the built-in trace in memory, or a trace file read as a stream (twice: once to check
// it and find its cameras before StartAlgo, once to replay it).
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // False means the end of the trace or a malformed line; the caller has to ask Error() after
    // the loop to know which.
    virtual bool Next(replay::TraceFrame* frame) = 0;
    virtual const replay::ParseError* Error() const = 0;  // non-null after a malformed line
};

// Starts at frame 0 on construction and has no rewind, so each pass over the trace makes a new
// source. Frames are copied out, which leaves the trace intact for the second pass.
class BuiltInSource : public FrameSource {
  public:
    explicit BuiltInSource(const replay::Trace& trace) : trace_(trace) {}
    bool Next(replay::TraceFrame* frame) override {
        if (next_ >= trace_.frames.size()) return false;
        *frame = trace_.frames[next_++];
        return true;
    }
    const replay::ParseError* Error() const override { return nullptr; }

  private:
    // Not owned: the trace must outlive the source, so main() keeps it outside the block of the
    // first pass.
    const replay::Trace& trace_;
    size_t next_ = 0;
};

class FileSource : public FrameSource {
  public:
    // The reader keeps a reference to the stream, so *in must stay alive as long as this source.
    FileSource(const std::string& path, std::ifstream* in) : reader_(*in, path) {}
    bool Next(replay::TraceFrame* frame) override { return reader_.Next(frame); }
    const replay::ParseError* Error() const override { return reader_.Failed() ? &reader_.Error() : nullptr; }

  private:
    replay::TraceReader reader_;
};

int TraceError(const replay::ParseError& error) {
    std::cerr << error.Text() << "\n";
    return error.line == 0 ? kExitIo : kExitBadTrace;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    const int parsed = ParseOptions(argc, argv, &opt);
    // -1 means go on; 0 ends the program too, because --help answers kExitDone.
    if (parsed >= 0) return parsed;

    // Handled before anything else is opened: a trace or output file named on the same command
    // line is not touched.
    if (!opt.writeTracePath.empty()) {
        if (!replay::WriteTraceFile(opt.writeTracePath, replay::BuiltInTrace())) {
            std::cerr << "replay: cannot write " << opt.writeTracePath << ": " << Reason() << "\n";
            return kExitIo;
        }
        std::cerr << "replay: built-in trace written to " << opt.writeTracePath << "\n";
        return kExitDone;
    }
    if (opt.csvPath.empty()) opt.csvPath = FolderOf(opt.svgPath) + "frames.csv";

    // First pass: the trace checked whole, its cameras and frame count; the sanity warnings are told here.
    replay::SanityCheck sanity(&std::cerr);
    // Collected over the whole trace, because Start() takes the list once, before the first frame
    // is replayed.
    std::vector<replay::CameraEntry> cameras;
    replay::TraceFrame first;
    size_t total = 0;
    replay::Trace builtIn;
    std::string traceName = "built-in";
    {
        // Declared before source, so it is destroyed after the reader that refers to it. Leaving
        // the block closes the file, and the second pass opens it afresh.
        std::ifstream in;
        std::unique_ptr<FrameSource> source;
        if (opt.tracePath.empty()) {
            builtIn = replay::BuiltInTrace();
            source = std::make_unique<BuiltInSource>(builtIn);
        } else {
            replay::ParseError error;
            if (!replay::OpenTraceFile(opt.tracePath, &in, &error)) return TraceError(error);
            source = std::make_unique<FileSource>(opt.tracePath, &in);
            traceName = opt.tracePath;
        }
        replay::TraceFrame frame;
        while (source->Next(&frame)) {
            if (total == 0) first = frame;
            ++total;
            replay::AddCamera(frame, &cameras);
            sanity.Check(frame);
        }
        // A malformed trace ends here, before any output file is emptied or the engine created.
        if (source->Error() != nullptr) return TraceError(*source->Error());
    }
    if (!Readable(opt.algoPath, "algorithm configuration file") || !Readable(opt.pqPath, "PQ parameter file")) {
        return kExitIo;
    }

    std::ofstream csv;
    std::ofstream grid;
    std::ofstream summaryFile;
    // All stream outputs are opened before the engine starts, so a path that cannot be written
    // fails at once and not after a long replay.
    if (!OpenOutput(opt.csvPath, "per-frame CSV", &csv)) return kExitIo;
    if (!opt.gridPath.empty() && !OpenOutput(opt.gridPath, "grid file", &grid)) return kExitIo;
    if (!opt.summaryPath.empty() && !OpenOutput(opt.summaryPath, "summary file", &summaryFile)) return kExitIo;
    const std::string gridSvgPath = FolderOf(opt.svgPath) + "grid-" + std::to_string(opt.gridSvgFrame) + ".svg";

    std::cerr << "replay: trace " << traceName << ", " << total << " frames\n";
    replay::Host host;
    // Once Create() has succeeded, every way out of main() goes through host.Shutdown(), including
    // the error returns; a new early return must do the same.
    ResultCode rc = host.Create();
    if (rc != RC_OK) {
        std::cerr << "replay: CreateAlgo failed: " << ResultCodeName(rc) << "\n";
        return kExitStartFailed;
    }
    rc = host.Start(cameras, first, opt.algoPath, opt.pqPath);
    if (rc != RC_OK) {
        std::cerr << "replay: StartAlgo failed: " << ResultCodeName(rc) << "\n";
        host.Shutdown();
        return kExitStartFailed;
    }

    // Second pass: the replay.
    std::ifstream in;
    std::unique_ptr<FrameSource> source;
    if (opt.tracePath.empty()) {
        source = std::make_unique<BuiltInSource>(builtIn);
    } else {
        replay::ParseError error;
        if (!replay::OpenTraceFile(opt.tracePath, &in, &error)) {
            host.Shutdown();
            return TraceError(error);
        }
        source = std::make_unique<FileSource>(opt.tracePath, &in);
    }
    replay::RunRecorder recorder(opt.timing);
    // The second pass does not run the checks again, as that would count every frame twice; the
    // recorder gets the counts of the first.
    recorder.SetWarnings(sanity.Counts());
    replay::WriteFrameCsvHeader(csv, opt.timing);
    if (grid.is_open()) replay::WriteGridCsvHeader(grid);
    Progress progress(total);
    bool gridSvgWritten = false;
    replay::TraceFrame frame;
    auto outcome = std::make_unique<replay::FrameOutcome>();  // 8.5 kB: off the stack
    size_t done = 0;
    while (source->Next(&frame)) {
        recorder.AddFrame(frame);
        // The call number starts at 1 and follows the position in the run, whereas --grid-svg is
        // matched against the outcome's index.
        host.RunFrame(frame, static_cast<int>(done) + 1, outcome.get());
        recorder.AddOutcome(*outcome);
        replay::WriteFrameCsvRow(csv, *outcome, opt.timing);
        if (grid.is_open()) replay::WriteGridCsvRows(grid, *outcome);
        // The flag limits the picture to the first delivered grid with this index, should the
        // index occur again in the trace.
        if (opt.gridSvg && !gridSvgWritten && outcome->Delivered() && outcome->index == opt.gridSvgFrame) {
            if (!replay::WriteGridSvg(gridSvgPath, *outcome)) {
                std::cerr << "replay: cannot write the grid picture " << gridSvgPath << ": " << Reason() << "\n";
                host.Shutdown();
                return kExitIo;
            }
            gridSvgWritten = true;
        }
        progress.Update(++done);
    }
    host.Shutdown();
    // Next() also answers false on a malformed line, so without this test a replay cut short would
    // pass for a complete one.
    if (source->Error() != nullptr) return TraceError(*source->Error());  // the file changed under the run

    const replay::Summary summary = recorder.Finish();
    replay::WriteSummary(std::cerr, summary);
    // Written rows may still sit in the stream's buffer, so a full disk may show only after the
    // flush; testing the stream earlier could miss it.
    csv.flush();
    if (!csv) {
        std::cerr << "replay: writing the per-frame CSV " << opt.csvPath << " failed\n";
        return kExitIo;
    }
    std::cerr << "replay: per-frame CSV in " << opt.csvPath << "\n";
    // An open stream stands for a given --grid option, as main() opens it only then.
    if (grid.is_open()) {
        grid.flush();
        if (!grid) {
            std::cerr << "replay: writing the grid file " << opt.gridPath << " failed\n";
            return kExitIo;
        }
        std::cerr << "replay: grids in " << opt.gridPath << "\n";
    }
    if (summaryFile.is_open()) {
        replay::WriteSummaryKeys(summaryFile, summary);
        summaryFile.flush();
        if (!summaryFile) {
            std::cerr << "replay: writing the summary file " << opt.summaryPath << " failed\n";
            return kExitIo;
        }
    }
    if (!replay::WritePathSvg(opt.svgPath, recorder.Plot())) {
        std::cerr << "replay: cannot write the path plot " << opt.svgPath << ": " << Reason() << "\n";
        return kExitIo;
    }
    std::cerr << "replay: paths plotted in " << opt.svgPath << "\n";
    if (opt.gridSvg) {
        // Tested last, so that the CSV, summary and path plot are already complete when the
        // missing picture sets the exit status. This status takes precedence over
        // kExitFrameFailed.
        if (!gridSvgWritten) {
            std::cerr << "replay: no grid was delivered for frame " << opt.gridSvgFrame << ", no grid picture\n";
            return kExitUsage;
        }
        std::cerr << "replay: grid of frame " << opt.gridSvgFrame << " pictured in " << gridSvgPath << "\n";
    }
    return summary.failures.empty() ? kExitDone : kExitFrameFailed;
}
