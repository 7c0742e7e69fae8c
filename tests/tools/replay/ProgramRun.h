// The replay program run as a user runs it, in a temporary working directory; and reading its outputs.
#ifndef RUVOV3_TESTS_TOOLS_REPLAY_PROGRAMRUN_H
#define RUVOV3_TESTS_TOOLS_REPLAY_PROGRAMRUN_H

#include <dirent.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFiles.h"
#include "tools/replay/Trace.h"
#include "tools/replay/TraceGenerator.h"

namespace replaytest {

// Lets the directory remove every file the program wrote into it.
inline void AdoptFiles(ruvov3test::TempDir& dir) {
    DIR* d = opendir(dir.PathOf("").c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    for (const std::string& name : names) dir.Write(name, ruvov3test::ReadWholeFile(dir.PathOf(name)));
}

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with args (already quoted for the shell) with dir as its working directory.
inline ProgramRun RunProgram(ruvov3test::TempDir& dir, const std::string& args) {
    const std::string outPath = dir.Write("stdout.txt", "");
    const std::string errPath = dir.Write("stderr.txt", "");
    const std::string cmd = "cd " + dir.PathOf("") + " && " + RUVOV3_REPLAY_BIN + " " + args + " >" + outPath +
                            " 2>" + errPath;
    const int raw = std::system(cmd.c_str());
    ProgramRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ruvov3test::ReadWholeFile(outPath);
    r.err = ruvov3test::ReadWholeFile(errPath);
    AdoptFiles(dir);
    return r;
}

inline std::string TraceText(const replay::Trace& trace) {
    std::ostringstream out;
    replay::WriteTrace(out, trace);
    return out.str();
}

inline std::string TraceText(int frames) { return TraceText(replay::BuiltInTrace(frames)); }

// key=value lines of a summary file.
inline std::map<std::string, std::string> Keys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace replaytest

#endif
