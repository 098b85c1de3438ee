// The example maps of tools/cartes against the simulators they describe, over Modbus/TCP on
// 127.0.0.1: the reads the map plans sent by libmodbus, their answers decoded into the values
// each description gives; values written by name in their unit and read back; the addresses in
// PLC notation reaching, in vantrel-slave's log, the registers they mean.
#include "cli/protocole/Carte.h"
#include "modbus/text/Texte.h"
#include "tests/cli/protocole/CartesExemples.h"
#include "tests/support/Esclaves.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;
using vantrel::test::Esclave;

namespace {

using namespace std::chrono_literals;

// A libmodbus master that stands in for the program's own transport: it sends the reads a map
// plans and the writes it encodes, and gives answers back in the text form DecoderLecture takes.
// Errors in a request are non-fatal test failures, so the calling test goes on after them.
class Client {
public:
    explicit Client(int port)
        : m_(modbus_new_tcp("127.0.0.1", port))
    {
        // The unit has to be set before any request: the log lines looked for below name unit 1.
        if (m_)
            modbus_set_slave(m_, 1);
        // A failed connection frees the context at once and leaves null, the one state that
        // connecte() and the destructor test for.
        if (m_ && modbus_connect(m_) != 0) {
            modbus_free(m_);
            m_ = nullptr;
        }
    }
    ~Client()
    {
        if (m_) {
            modbus_close(m_);
            modbus_free(m_);
        }
    }
    // The context is owned by one object; a copy would close and free it a second time.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connecte() const { return m_ != nullptr; }

    // A read of the map, as the core holds its answer: four hex digits a register, or one 0 or 1
    // a bit.
    std::string lire(const LectureCarte& l)
    {
        std::string donnees;
        // libmodbus gives one byte per bit, and a function per table; the four tables end up in
        // two text forms, bits or registers.
        if (TableDeBits(l.table)) {
            std::vector<uint8_t> bits(static_cast<size_t>(l.nombre));
            const int n = l.table == Table::Bobines ? modbus_read_bits(m_, l.adresse, l.nombre, bits.data())
                                                    : modbus_read_input_bits(m_, l.adresse, l.nombre, bits.data());
            EXPECT_EQ(n, l.nombre) << MotLecture(l.table) << " " << l.adresse << " : " << modbus_strerror(errno);
            // On failure n is -1, so the loop does not run and the result is an empty string,
            // after the failure noted above.
            for (int k = 0; k < n; ++k)
                donnees += bits[static_cast<size_t>(k)] ? '1' : '0';
            return donnees;
        }
        std::vector<uint16_t> registres(static_cast<size_t>(l.nombre));
        const int n = l.table == Table::Maintien ? modbus_read_registers(m_, l.adresse, l.nombre, registres.data())
                                                 : modbus_read_input_registers(m_, l.adresse, l.nombre, registres.data());
        EXPECT_EQ(n, l.nombre) << MotLecture(l.table) << " " << l.adresse << " : " << modbus_strerror(errno);
        // Registers 0x0010 and 0x0011 give "00100011": fixed width, with no separator.
        for (int k = 0; k < n; ++k)
            donnees += EntierEnHexa(registres[static_cast<size_t>(k)], 4);
        return donnees;
    }

    // Sends one encoded write with the function its word names; a coil's data is "1" for on, while
    // registers come as hex digits.
    void ecrire(const EcritureCarte& e)
    {
        if (e.mot == "write-coil") {
            EXPECT_EQ(modbus_write_bit(m_, e.adresse, e.donnees == "1"), 1) << modbus_strerror(errno);
            return;
        }
        std::vector<uint16_t> registres;
        // Four digits a register, in order: "40490FDB" gives 0x4049 then 0x0FDB. A tail shorter
        // than four digits would be left out.
        for (size_t k = 0; k + 4 <= e.donnees.size(); k += 4)
            registres.push_back(static_cast<uint16_t>(std::stoul(e.donnees.substr(k, 4), nullptr, 16)));
        // at(0) throws on empty data instead of reading past the end. Both calls return the number
        // of registers written, so a single write carrying more than one register fails the check
        // below.
        const int n = e.mot == "write-single"
            ? modbus_write_register(m_, e.adresse, registres.at(0))
            : modbus_write_registers(m_, e.adresse, static_cast<int>(registres.size()), registres.data());
        EXPECT_EQ(n, static_cast<int>(registres.size())) << e.mot << " : " << modbus_strerror(errno);
    }

private:
    // Null when there is no connection; the requests do not test it, so connecte() must be
    // asserted first.
    modbus_t* m_;
};

// An unreadable map is a test failure and comes back empty, which the caller can assert on.
Carte carteExemple(const std::string& nom)
{
    auto lue = LireFichierCarte(std::string(CARTES) + "/" + nom);
    if (const auto* e = std::get_if<ErreursCarte>(&lue)) {
        ADD_FAILURE() << e->messages.at(0);
        return {};
    }
    return std::get<Carte>(lue);
}

// The entry's value as read from the peer now.
std::string lireEntree(Client& client, const Carte& c, const std::string& nom)
{
    const auto i = c.Indice(nom);
    if (!i)
        return "(" + nom + " n'est pas dans la carte)";
    // One entry alone is asked for, so the first planned read and its first decoded value are the
    // ones wanted.
    const auto lecture = GrouperLectures(c, {*i}).at(0);
    const auto valeurs = DecoderLecture(c, lecture, client.lire(lecture));
    return test::ValeurEtUnite(c.entrees[*i], valeurs.at(0));
}

struct Pair {
    const char* nom;
    const char* carte;
    std::function<std::unique_ptr<Esclave>()> lancer;
    // Writes by name, and what each entry then reads.
    std::vector<std::pair<std::string, std::string>> ecritures;
};

TEST(CartesExemples, ReadAndWrittenByNameAgainstTheirSimulators)
{
    const Pair pairs[] = {
        {"vantrel-slave", "vantrel-slave.csv", [] { return Esclave::vantrel({"--tcp", "0"}); },
            {{"tension=230.0", "230.0 V"}, {"temperature=21.5", "21.5 °C"}, {"courant=-1.25", "-1.25 A"},
                {"consigne=3.1415927", "3.1415927 bar"}, {"nom_appareil=Vantrel", "\"Vantrel\\x00\""},
                {"registre_10=0xBEEF", "48879"}, {"pompe=0", "0"}, {"vanne=1", "1"}}},
        {"pymodbus", "pymodbus-slave.csv", [] { return Esclave::pymodbus({"--tcp", "0"}); },
            {{"haut_de_table=12.34", "12.34 %"}, {"double_mot=305419896", "305419896"}, {"reel_64=-2.5e-300", "-2.5e-300"},
                {"avant_derniers=-2", "-2"}}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.nom);
        const Carte c = carteExemple(p.carte);
        // Without entries the checks below would have nothing to compare.
        ASSERT_FALSE(c.entrees.empty());
        const auto esclave = p.lancer();
        ASSERT_TRUE(esclave->pret()) << esclave->rapport();
        Client client(esclave->portTCP());
        ASSERT_TRUE(client.connecte()) << modbus_strerror(errno);

        // Start-up values are compared before the writes, which change the same simulator's
        // registers.
        test::LireLesValeursAuDemarrage(c, [&](const LectureCarte& l) { return client.lire(l); });

        for (const auto& [affectation, attendu] : p.ecritures) {
            const auto ecriture = EncoderEcriture(c, affectation);
            // The refusal is only fetched from the variant when the assertion fails, when it does
            // hold one.
            ASSERT_TRUE(std::holds_alternative<EcritureCarte>(ecriture)) << std::get<Refus>(ecriture).message;
            client.ecrire(std::get<EcritureCarte>(ecriture));
            // The name is what precedes the equals sign: "tension=230.0" is read back as
            // "tension".
            EXPECT_EQ(lireEntree(client, c, affectation.substr(0, affectation.find('='))), attendu) << affectation;
        }
    }
}

// mesure (300017) and defaut (10003): the simulator's log shows the function and register each
// PLC reference reaches.
TEST(CartesExemples, ThePlcNotationReachesTheRegisterItMeans)
{
    const Carte c = carteExemple("vantrel-slave.csv");
    const auto esclave = Esclave::vantrel({"--tcp", "0"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    Client client(esclave->portTCP());
    ASSERT_TRUE(client.connecte());
    EXPECT_EQ(lireEntree(client, c, "mesure"), "2056.0 W");
    EXPECT_EQ(lireEntree(client, c, "defaut"), "0");
    // The log is another process's output and may lag behind its answers, so it is read again
    // until both lines are there or 5 s have passed. 300017 is input register 17, counted from 1,
    // hence function 04 at 0x0010; 10003 is discrete input 3, hence function 02 at 0x0002.
    EXPECT_TRUE(esclave->attendre(
        [&] {
            const std::string log = esclave->journal();
            return log.find("unit 1 fc 04 addr 0x0010 qty 1 ->") != std::string::npos
                && log.find("unit 1 fc 02 addr 0x0002 qty 1 ->") != std::string::npos;
        },
        5s))
        << esclave->journal();
}

} // namespace
