// vantrel-cli back to back against a Modbus/TCP slave on 127.0.0.1: three reads of 10
// holding registers kept in flight for S seconds, its output read from a pipe as a script
// would read it.
//
//   cli_bench PORT SECONDS
//
// Prints the requests answered per second of wall time (from starting the program to its
// exit) and the program's own CPU time (user and system) per request, from its counters line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: cli_bench PORT SECONDS\n");
        return 2;
    }
    const std::string adresse = std::string("127.0.0.1:") + argv[1];
    std::vector<std::string> arguments{VANTREL_CLI, "tcp", adresse, "--duration", argv[2], "read-holding", "0000", "10",
        "read-holding", "0010", "10", "read-holding", "0020", "10"};
    std::vector<char*> args;
    for (std::string& a : arguments)
        args.push_back(a.data());
    args.push_back(nullptr);

    int tube[2];
    if (pipe2(tube, O_CLOEXEC) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
    const auto debut = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cli_bench: cannot start %s\n", args[0]);
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(tube[1]);

    // Only the last line matters: the counters.
    std::string reste;
    std::string derniere;
    char morceau[1 << 16];
    for (;;) {
        const ssize_t n = read(tube[0], morceau, sizeof morceau);
        if (n <= 0)
            break;
        reste.append(morceau, static_cast<size_t>(n));
        const size_t fin = reste.rfind('\n');
        if (fin == std::string::npos)
            continue;
        const size_t avant = reste.rfind('\n', fin - 1);
        derniere = reste.substr(
            avant == std::string::npos ? 0 : avant + 1, fin - (avant == std::string::npos ? 0 : avant + 1));
        reste.erase(0, fin + 1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double mur = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

    const std::regex forme(R"(^Questions: (\d+)     Erreurs: (\d+)     Latence p50: (\d+) µs     p99: (\d+) µs$)");
    std::smatch m;
    if (!std::regex_match(derniere, m, forme)) {
        std::fprintf(stderr, "cli_bench: no counters line (status %d): %s\n", status, derniere.c_str());
        return 1;
    }
    const double questions = std::stod(m[1]);
    std::printf("cli_tcp_req_per_s: %.0f\n", questions / mur);
    std::printf("cli_tcp_cpu_us_per_req: %.1f\n", questions > 0 ? cpu * 1e6 / questions : 0.0);
    std::printf("cli_tcp_cpu_share: %.2f\n", cpu / mur);
    std::printf("cli_tcp_requests: %.0f\n", questions);
    std::printf("cli_tcp_errors: %s\n", m[2].str().c_str());
    std::printf("cli_tcp_latency_us_p50: %s\n", m[3].str().c_str());
    std::printf("cli_tcp_latency_us_p99: %s\n", m[4].str().c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
