// Replay program: drives the engine over a sensor trace through the six C entries, as a camera host does.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ruvov3.h"
#include "tools/replay/Host.h"
#include "tools/replay/Report.h"
#include "tools/replay/Trace.h"
#include "tools/replay/TraceGenerator.h"

namespace {

// Exit statuses (tools/replay/README.md).
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitBadTrace = 2;
constexpr int kExitFrameFailed = 3;
constexpr int kExitStartFailed = 4;

constexpr char kUsage[] =
    "usage: ruvov3_replay [options] [TRACE]\n"
    "  TRACE               sensor trace (CSV, tools/replay/README.md); without it the built-in trace\n"
    "  -o FILE             per-frame CSV to FILE instead of standard output\n"
    "  --svg FILE          plot of the raw and delivered paths per axis\n"
    "  --write-trace FILE  write the built-in trace to FILE and exit\n"
    "  --algo-config FILE  algorithm configuration file (default: the sample in config/)\n"
    "  --pq-config FILE    PQ parameter file (default: the sample in config/)\n"
    "  -h, --help          this text\n";

struct Options {
    std::string tracePath;
    std::string csvPath;
    std::string svgPath;
    std::string writeTracePath;
    std::string algoPath = RUVOV3_REPLAY_CONFIG_DIR "/algo_config.xml";
    std::string pqPath = RUVOV3_REPLAY_CONFIG_DIR "/param_pq.xml";
};

// Answers -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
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
        } else if (a == "--write-trace") {
            ok = value(&o->writeTracePath);
        } else if (a == "--algo-config") {
            ok = value(&o->algoPath);
        } else if (a == "--pq-config") {
            ok = value(&o->pqPath);
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "replay: unknown option " << a << "\n" << kUsage;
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

// Progress on standard error: one line rewritten in place on a terminal, else a line per tenth of the run.
class Progress {
  public:
    explicit Progress(size_t total) : total_(total), tty_(isatty(STDERR_FILENO) == 1) {}
    void Update(size_t done) {
        if (tty_) {
            if (done % 10 == 0 || done == total_) std::fprintf(stderr, "\rreplay: frame %zu of %zu", done, total_);
            if (done == total_) std::fputc('\n', stderr);
            return;
        }
        const size_t step = total_ >= 10 ? total_ / 10 : 1;
        if (done % step == 0 || done == total_) std::fprintf(stderr, "replay: frame %zu of %zu\n", done, total_);
    }

  private:
    size_t total_;
    bool tty_;
};

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    const int parsed = ParseOptions(argc, argv, &opt);
    if (parsed >= 0) return parsed;

    if (!opt.writeTracePath.empty()) {
        if (!replay::WriteTraceFile(opt.writeTracePath, replay::BuiltInTrace())) {
            std::cerr << "replay: cannot write " << opt.writeTracePath << "\n";
            return kExitUsage;
        }
        std::cerr << "replay: built-in trace written to " << opt.writeTracePath << "\n";
        return kExitDone;
    }

    replay::Trace trace;
    std::string traceName = "built-in";
    if (opt.tracePath.empty()) {
        trace = replay::BuiltInTrace();
    } else {
        replay::ParseError error;
        if (!replay::ReadTraceFile(opt.tracePath, &trace, &error)) {
            std::cerr << error.Text() << "\n";
            return error.line == 0 ? kExitUsage : kExitBadTrace;
        }
        traceName = opt.tracePath;
    }

    std::ofstream csvFile;
    if (!opt.csvPath.empty()) {
        csvFile.open(opt.csvPath);
        if (!csvFile) {
            std::cerr << "replay: cannot write " << opt.csvPath << "\n";
            return kExitUsage;
        }
    }
    std::ostream& csv = opt.csvPath.empty() ? std::cout : csvFile;

    std::cerr << "replay: trace " << traceName << ", " << trace.frames.size() << " frames\n";
    replay::Host host;
    ResultCode rc = host.Create();
    if (rc != RC_OK) {
        std::cerr << "replay: CreateAlgo failed: " << ResultCodeName(rc) << "\n";
        return kExitStartFailed;
    }
    rc = host.Start(trace, opt.algoPath, opt.pqPath);
    if (rc != RC_OK) {
        std::cerr << "replay: StartAlgo failed: " << ResultCodeName(rc) << "\n";
        host.Shutdown();
        return kExitStartFailed;
    }

    std::vector<replay::FrameOutcome> outcomes(trace.frames.size());
    replay::WriteFrameCsvHeader(csv);
    Progress progress(trace.frames.size());
    for (size_t i = 0; i < trace.frames.size(); ++i) {
        host.RunFrame(i, &outcomes[i]);
        replay::WriteFrameCsvRow(csv, outcomes[i]);
        progress.Update(i + 1);
    }
    host.Shutdown();
    csv.flush();
    if (!csv) {
        std::cerr << "replay: writing the per-frame CSV failed\n";
        return kExitUsage;
    }

    const replay::Summary summary = replay::Summarise(trace, outcomes);
    replay::WriteSummary(std::cerr, summary);
    if (!opt.svgPath.empty()) {
        if (!replay::WritePathSvg(opt.svgPath, replay::BuildPath(trace, outcomes))) {
            std::cerr << "replay: cannot write " << opt.svgPath << "\n";
            return kExitUsage;
        }
        std::cerr << "replay: paths plotted in " << opt.svgPath << "\n";
    }
    return summary.failures.empty() ? kExitDone : kExitFrameFailed;
}
