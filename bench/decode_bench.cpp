// The protocol core alone: decoding one read response of 10 registers (RTU and Modbus/TCP)
// into a view that draws nothing, skipping junk in front of a Modbus/TCP answer, and the
// CRC-16 per byte. Each decode iteration also writes the pending entry and the receive
// buffer back, as a send and a receive event do. Prints "name: value" lines; any Google
// Benchmark flag may be passed through.
#include "modbus/frame/Crc.h"
#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"
#include "modbus/session/Etat.h"
#include "modbus/text/Hexa.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

class VueNulle : public VueModbus {
public:
    void AfficherRegistres(Page, const std::vector<std::string>& lignes) override
    {
        benchmark::DoNotOptimize(lignes.data());
    }
    void AjouterErreur(Page, const std::string&) override { ++erreurs; }
    void AfficherCompteurs(Page, const std::string& ligne) override { benchmark::DoNotOptimize(ligne.data()); }
    // An answer read is told here, as the window learns it.
    void AnnoncerIssue(const IssueEchange& issue) override
    {
        lectures[issue.k - 1] += issue.issue == Issue::Lecture && issue.finEchange && issue.enAttente;
    }
    int erreurs = 0;
    // Answers read, per entry.
    int64_t lectures[3] = {};
};

std::string hexa(const std::vector<uint8_t>& octets)
{
    std::string texte;
    AjouterTexteHexa(texte, octets.data(), octets.size());
    return texte;
}

std::vector<uint8_t> avecCrc(std::vector<uint8_t> trame)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t o : trame)
        crc = CalculCrc(crc, o);
    trame.push_back(uint8_t(crc & 0xFF));
    trame.push_back(uint8_t(crc >> 8));
    return trame;
}

// Registers 0 to 9 hold their own address, as the simulator serves them.
std::vector<uint8_t> dixRegistres()
{
    std::vector<uint8_t> data;
    for (uint8_t r = 0; r < 10; ++r) {
        data.push_back(0);
        data.push_back(r);
    }
    return data;
}

void DecodeRtu(benchmark::State& state)
{
    const std::string requete = hexa(avecCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}));
    std::vector<uint8_t> reponse{0x01, 0x03, 20};
    for (uint8_t o : dixRegistres())
        reponse.push_back(o);
    const std::string reponseHexa = hexa(avecCrc(reponse));
    Etat etat;
    VueNulle vue;
    for (auto _ : state) {
        etat.TransactionsEnCours[0] = {"0x0001", requete, true, Page::Modbus};
        etat.TamponReception = reponseHexa;
        DecoderTamponModbus(etat, "01", vue);
        benchmark::DoNotOptimize(etat.TamponReception.data());
    }
    if (vue.lectures[0] != int64_t(state.iterations()) || vue.erreurs != 0)
        state.SkipWithError("a response was not decoded");
}

void DecodeTcp(benchmark::State& state)
{
    const std::string requete = hexa({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
    std::vector<uint8_t> reponse{0x00, 0x01, 0x00, 0x00, 0x00, 23, 0x01, 0x03, 20};
    for (uint8_t o : dixRegistres())
        reponse.push_back(o);
    const std::string reponseHexa = hexa(reponse);
    Etat etat;
    VueNulle vue;
    for (auto _ : state) {
        etat.TransactionsEnCours[0] = {"0x0001", requete, true, Page::ModbusTCP};
        etat.TamponReception = reponseHexa;
        DecoderTamponModbusTCP(etat, vue);
        benchmark::DoNotOptimize(etat.TamponReception.data());
    }
    if (vue.lectures[0] != int64_t(state.iterations()) || vue.erreurs != 0)
        state.SkipWithError("a response was not decoded");
}

// Bytes that start no answer, then one live answer, with three frames pending: what the
// Modbus/TCP decoder pays per byte to skip them, in one read or one byte per read. Close
// figures mean skipping costs the same per byte however the bytes come.
constexpr size_t kOctetsBruit = 65536;

struct BancBruit {
    Etat etat;
    VueNulle vue;
    std::string bruit;
    std::string reponse;

    BancBruit()
    {
        std::mt19937 rng(11);
        std::vector<uint8_t> octets(kOctetsBruit);
        for (uint8_t& o : octets)
            o = uint8_t(rng());
        bruit = hexa(octets);
        std::vector<uint8_t> r{0x00, 0x03, 0x00, 0x00, 0x00, 23, 0x01, 0x03, 20};
        for (uint8_t o : dixRegistres())
            r.push_back(o);
        reponse = hexa(r);
    }
    void envoyer()
    {
        for (uint8_t k = 1; k <= 3; ++k)
            etat.TransactionsEnCours[k - 1] = {"0x000" + std::to_string(k),
                hexa({0x00, k, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}), true, Page::ModbusTCP};
    }
    // Every answer behind the junk read, and nothing left behind it.
    bool decodees(benchmark::State& state) const
    {
        return vue.lectures[2] == int64_t(state.iterations()) && etat.TamponReception.empty();
    }
};

void BruitTcpUneLecture(benchmark::State& state)
{
    BancBruit b;
    for (auto _ : state) {
        b.envoyer();
        b.etat.TamponReception = b.bruit + b.reponse;
        DecoderTamponModbusTCP(b.etat, b.vue);
        benchmark::DoNotOptimize(b.etat.TamponReception.data());
    }
    if (!b.decodees(state))
        state.SkipWithError("an answer behind the junk was not decoded");
}

void BruitTcpOctetParOctet(benchmark::State& state)
{
    BancBruit b;
    for (auto _ : state) {
        b.envoyer();
        for (size_t i = 0; i < b.bruit.size(); i += 2) {
            b.etat.TamponReception.append(b.bruit, i, 2);
            DecoderTamponModbusTCP(b.etat, b.vue);
        }
        b.etat.TamponReception += b.reponse;
        DecoderTamponModbusTCP(b.etat, b.vue);
        benchmark::DoNotOptimize(b.etat.TamponReception.data());
    }
    if (!b.decodees(state))
        state.SkipWithError("an answer behind the junk was not decoded");
}

constexpr int64_t kOctetsCrc = 256;

void Crc(benchmark::State& state)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> octets(kOctetsCrc);
    for (uint8_t& o : octets)
        o = uint8_t(rng());
    for (auto _ : state) {
        uint16_t crc = 0xFFFF;
        for (uint8_t o : octets)
            crc = CalculCrc(crc, o);
        benchmark::DoNotOptimize(crc);
    }
    state.counters["octets"] = double(kOctetsCrc);
}

BENCHMARK(DecodeRtu)->MinTime(1.0);
BENCHMARK(DecodeTcp)->MinTime(1.0);
BENCHMARK(BruitTcpUneLecture)->MinTime(1.0);
BENCHMARK(BruitTcpOctetParOctet)->MinTime(1.0);
BENCHMARK(Crc)->MinTime(1.0);

// One figure per benchmark, in nanoseconds of CPU time.
class Figures : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::fprintf(stderr, "decode_bench: %s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                failed = true;
                continue;
            }
            const double ns = run.GetAdjustedCPUTime() * multiplicateur(run.time_unit);
            const std::string nom = run.benchmark_name();
            if (nom.rfind("DecodeRtu", 0) == 0)
                std::printf("decode_ns_per_response_rtu: %.1f\n", ns);
            else if (nom.rfind("DecodeTcp", 0) == 0)
                std::printf("decode_ns_per_response_tcp: %.1f\n", ns);
            else if (nom.rfind("BruitTcpUneLecture", 0) == 0)
                std::printf("decode_ns_per_junk_byte_tcp_one_read: %.1f\n", ns / double(kOctetsBruit));
            else if (nom.rfind("BruitTcpOctetParOctet", 0) == 0)
                std::printf("decode_ns_per_junk_byte_tcp_byte_per_read: %.1f\n", ns / double(kOctetsBruit));
            else if (nom.rfind("Crc", 0) == 0)
                std::printf("crc_ns_per_byte: %.2f\n", ns / double(kOctetsCrc));
        }
        std::fflush(stdout);
    }
    bool failed = false;

private:
    static double multiplicateur(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kSecond:
            return 1e9;
        }
        return 1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Figures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    benchmark::Shutdown();
    return figures.failed ? 1 : 0;
}
