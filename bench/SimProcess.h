#pragma once
// The simulator (quillmere-sim --control) in a process of its own, so that
// a benchmark measures the client and not a simulator sharing its process.
// Commands go to its stdin and each answer is one line of its stdout.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class SimProcess {
public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { stop(); }

    // Starts the program with `--control` and the arguments; true once it
    // says it is ready.
    bool start(const std::string& program, const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0) return false;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--control")};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if (pid_ < 0) {
            close(in[1]);
            close(out[0]);
            return false;
        }
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        return to_ && from_ && readLine() == "ready";
    }

    pid_t pid() const { return pid_; }

    std::string ask(const std::string& command) {
        if (!to_) return std::string();
        std::fprintf(to_, "%s\n", command.c_str());
        std::fflush(to_);
        return readLine();
    }

    // Ends its stdin (it stops and exits) and waits for it.
    void stop() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        to_ = from_ = nullptr;
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    std::string readLine() {
        std::string line;
        for (int c; from_ && (c = std::fgetc(from_)) != EOF && c != '\n';) line += static_cast<char>(c);
        return line;
    }

    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

}  // namespace bench
