// A plain libmodbus client for scale: back-to-back reads of 10 holding registers, each
// waiting for its response, against a Modbus/TCP slave on 127.0.0.1.
//
//   anchor_libmodbus PORT SECONDS
//
// Prints the requests answered per second of wall time and this process's CPU time per request.
#include <modbus.h>

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: anchor_libmodbus PORT SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "anchor_libmodbus: cannot connect to 127.0.0.1:%d: %s\n", port, modbus_strerror(errno));
        if (ctx)
            modbus_free(ctx);
        return 1;
    }
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 1, 0);

    using Clock = std::chrono::steady_clock;
    uint16_t registers[10];
    long long answered = 0;
    long long failed = 0;
    const double cpu0 = cpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto now = start;
    while (now < end) {
        // The clock is read every 64 requests so that reading it costs nothing measurable.
        for (int i = 0; i < 64; ++i) {
            if (modbus_read_registers(ctx, 0, 10, registers) == 10)
                ++answered;
            else
                ++failed;
        }
        now = Clock::now();
    }
    const double wall = std::chrono::duration<double>(now - start).count();
    const double cpu = cpuSeconds() - cpu0;
    modbus_close(ctx);
    modbus_free(ctx);

    std::printf("anchor_libmodbus_tcp_req_per_s: %.0f\n", double(answered) / wall);
    std::printf("anchor_libmodbus_cpu_us_per_req: %.1f\n", answered ? cpu * 1e6 / double(answered) : 0.0);
    std::printf("anchor_libmodbus_failed: %lld\n", failed);
    return failed == 0 ? 0 : 1;
}
