/*
 * Starts a simulator process for a test, opens a client link to it and carries Modbus requests
 * over that link. SetUp builds the options, creates the pty pair when the wire is serial, waits
 * for the slave to be ready and then fills either the libmodbus context or the plain descriptor;
 * link hides which of the two is in use. exchange wraps a PDU for the wire, passes it through
 * sendAndReceive and receive, and unwraps what comes back. TearDown closes the client before it
 * stops the slave, and copes with a SetUp that failed halfway.
 */
#include "tests/tools/SlaveFixture.h"

#include "modbus/frame/Crc.h"
#include "modbus/text/Hexa.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace vantrel::test {

namespace {

// The RTU CRC of a frame, low byte first on the wire.
uint16_t crcRtu(const uint8_t* bytes, std::size_t count)
{
    // The register starts at 0xFFFF, as Modbus RTU has it, and goes through CalculCrc once per
    // byte, so the order of the bytes matters.
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = CalculCrc(crc, bytes[i]);
    return crc;
}

uint8_t lrcOf(const std::vector<uint8_t>& bytes)
{
    // The sum is kept to eight bits, so the carries out of the byte are dropped as the LRC
    // requires.
    uint8_t sum = 0;
    for (const uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    // The two's complement makes the bytes and their LRC add up to 0 modulo 256: 01 03 00 00 00 01
    // sums to 0x05 and gives 0xFB.
    return static_cast<uint8_t>(-sum);
}

int udpClient(int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Connecting a UDP socket sends nothing: it fixes the peer, so that plain write and read work
    // on the descriptor as they do on the other links.
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int serialClient(const std::string& device)
{
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (fd < 0 || tcgetattr(fd, &raw) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // Raw mode turns off echo, line buffering and the translation of CR and LF. Without it the
    // terminal layer would alter the CR LF that ends an ASCII frame, and could echo the slave's
    // answer back to it.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

} // namespace

std::vector<uint8_t> asciiFrame(int unit, const std::vector<uint8_t>& pdu)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(unit)};
    bytes.insert(bytes.end(), pdu.begin(), pdu.end());
    // The LRC covers the binary address and PDU, not their hexadecimal digits, so it is added
    // before the bytes are spelled out.
    bytes.push_back(lrcOf(bytes));
    static const char digits[] = "0123456789ABCDEF";
    std::vector<uint8_t> frame{':'};
    // High digit first, in capitals. Unit 1 with the PDU 03 00 00 00 01 becomes :010300000001FB
    // and CR LF, 17 characters.
    for (const uint8_t b : bytes) {
        frame.push_back(static_cast<uint8_t>(digits[b >> 4]));
        frame.push_back(static_cast<uint8_t>(digits[b & 0xF]));
    }
    frame.push_back('\r');
    frame.push_back('\n');
    return frame;
}

std::vector<uint8_t> withCrc(std::vector<uint8_t> adu)
{
    const uint16_t crc = crcRtu(adu.data(), adu.size());
    // The cast keeps the low byte and the next line adds the high one: a CRC of 0x1234 goes out as
    // 34 12.
    adu.push_back(static_cast<uint8_t>(crc));
    adu.push_back(static_cast<uint8_t>(crc >> 8));
    return adu;
}

std::optional<std::vector<uint8_t>> asciiBytes(const std::vector<uint8_t>& frame)
{
    // The shortest frame has 9 characters: the colon, a pair each for the address, the function
    // and the LRC, then CR LF. Whole pairs between the colon and CR LF make the length odd. The
    // size is tested first because the tests after it index from both ends.
    if (frame.size() < 9 || frame.front() != ':' || frame[frame.size() - 2] != '\r' || frame.back() != '\n'
        || frame.size() % 2 != 1)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    // The last pair starts four characters before the end: in a 9 character frame i takes 1, 3 and
    // 5, and 7 would reach into CR LF.
    for (std::size_t i = 1; i + 3 < frame.size(); i += 2) {
        const std::string pair(frame.begin() + static_cast<std::ptrdiff_t>(i), frame.begin() + static_cast<std::ptrdiff_t>(i + 2));
        // The digits are checked before std::stoi, which throws on text that is no number and
        // would take a sign or a leading space. Lower case digits pass too.
        if (!std::all_of(pair.begin(), pair.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(std::stoi(pair, nullptr, 16)));
    }
    // The last byte is the received LRC; it is taken off so that the sum covers the address and
    // the PDU alone.
    const uint8_t check = bytes.back();
    bytes.pop_back();
    if (lrcOf(bytes) != check)
        return std::nullopt;
    return bytes;
}

void setTimeout(modbus_t* ctx, std::chrono::milliseconds timeout)
{
    // libmodbus takes seconds and microseconds apart: 2500 ms becomes 2 and 500000.
    modbus_set_response_timeout(
        ctx, static_cast<uint32_t>(timeout.count() / 1000), static_cast<uint32_t>(timeout.count() % 1000 * 1000));
}

Modbus tcpClient(int port)
{
    Modbus ctx(modbus_new_tcp("127.0.0.1", port));
    // On a failed connection the unique_ptr frees the context through ModbusDeleter; errno is what
    // SetUp prints.
    if (!ctx || modbus_connect(ctx.get()) != 0)
        return nullptr;
    modbus_set_slave(ctx.get(), 1);
    setTimeout(ctx.get(), 2000ms);
    return ctx;
}

Modbus rtuClient(const std::string& device)
{
    Modbus ctx(modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1));
    if (!ctx)
        return nullptr;
    modbus_set_slave(ctx.get(), 1);
    if (modbus_connect(ctx.get()) != 0)
        return nullptr;
    setTimeout(ctx.get(), 2000ms);
    return ctx;
}

// GoogleTest finds this overload through the namespace of Transport and uses it to show the
// parameter in its messages.
void PrintTo(Transport transport, std::ostream* out)
{
    switch (transport) {
    case Transport::Tcp:
        *out << "Modbus/TCP";
        break;
    case Transport::Rtu:
        *out << "RTU over a pty pair";
        break;
    case Transport::Ascii:
        *out << "ASCII over a pty pair";
        break;
    case Transport::Udp:
        *out << "Modbus/UDP";
        break;
    }
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, so the texts of
// PrintTo, with their slash and spaces, could not serve here.
std::string transportName(const testing::TestParamInfo<Transport>& info)
{
    switch (info.param) {
    case Transport::Tcp:
        return "Tcp";
    case Transport::Rtu:
        return "Rtu";
    case Transport::Ascii:
        return "Ascii";
    case Transport::Udp:
        return "Udp";
    }
    return "";
}

std::optional<DeviceId> parseDeviceId(const std::vector<uint8_t>& pdu)
{
    // Seven bytes come before the objects: function, MEI type, read code, conformity, more
    // follows, next object and the object count.
    if (pdu.size() < 7 || pdu[0] != 0x2B || pdu[1] != 0x0E)
        return std::nullopt;
    DeviceId id{pdu[2], pdu[3], pdu[4], pdu[5], {}};
    std::size_t at = 7;
    for (int i = 0; i < pdu[6]; ++i) {
        // The first test makes sure that the id and length bytes are there before the second reads
        // the length, which in turn bounds the value. With one object of length 3 from offset 7,
        // the PDU must reach 7 + 2 + 3 = 12 bytes.
        if (at + 2 > pdu.size() || at + 2 + pdu[at + 1] > pdu.size())
            return std::nullopt;
        id.objects.emplace_back(pdu[at],
            std::string(pdu.begin() + static_cast<std::ptrdiff_t>(at + 2),
                pdu.begin() + static_cast<std::ptrdiff_t>(at + 2 + pdu[at + 1])));
        at += 2 + pdu[at + 1];
    }
    // Bytes left after the announced number of objects make the answer invalid.
    if (at != pdu.size())
        return std::nullopt;
    return id;
}

void expectRefused(const std::vector<std::string>& args, const std::string& message)
{
    auto slave = Esclave::vantrel(args);
    const auto status = slave->attendreFin(std::chrono::seconds(5));
    // The output is taken after the wait, so that it holds what the process said before it ended.
    const std::string output = slave->journal();
    // An empty status means that the slave had not ended within the 5 seconds; the checks below
    // would then have no status to read.
    ASSERT_TRUE(status) << message;
    EXPECT_NE(*status, 0) << message;
    EXPECT_NE(output.find(message), std::string::npos) << output;
    EXPECT_EQ(output.find("ready"), std::string::npos) << output;
}

// A failed ASSERT leaves this method at once and GoogleTest skips the test body but still calls
// TearDown, which is why the members start out null or -1.
void VantrelSlave::SetUp()
{
    std::vector<std::string> options = baseOptions();
    const std::vector<std::string> extra = extraOptions();
    options.insert(options.end(), extra.begin(), extra.end());
    if (GetParam() == Transport::Tcp || GetParam() == Transport::Udp) {
        // Port 0 lets the system pick a free port, so slaves running side by side do not collide.
        options.insert(options.end(), {GetParam() == Transport::Tcp ? "--tcp" : "--udp", "0"});
    } else {
        // The pty pair has to exist before the slave starts, since its device path is one of the
        // options. The slave gets one end and the client the other.
        pty_ = std::make_unique<PairePtySocat>();
        ASSERT_TRUE(pty_->prete()) << "socat did not create the pty links\n" << pty_->journal();
        options.insert(options.end(), {GetParam() == Transport::Rtu ? "--rtu" : "--ascii", pty_->esclave()});
    }
    // start is virtual: a derived fixture swaps the simulator here and keeps the rest of the
    // set-up.
    slave_ = start(options);
    ASSERT_TRUE(slave_->pret()) << slave_->nom() << " did not get ready\n" << slave_->rapport();
    if (!serial()) {
        // The port picked by the system is known once the slave is ready; the same call serves
        // Modbus/TCP and UDP.
        port_ = slave_->portTCP();
        ASSERT_GT(port_, 0);
    }
    if (GetParam() == Transport::Udp || GetParam() == Transport::Ascii) {
        // libmodbus has no UDP or ASCII link, so these two get a bare descriptor and client_ stays
        // null. Helpers that use client_ directly, such as readHolding, therefore need TCP or RTU.
        raw_ = GetParam() == Transport::Udp ? udpClient(port_) : serialClient(pty_->maitre());
        ASSERT_GE(raw_, 0) << std::strerror(errno);
        return;
    }
    client_ = connect();
    ASSERT_TRUE(client_) << modbus_strerror(errno);
}

void VantrelSlave::TearDown()
{
    // The client's end is closed before the slave is asked to stop. Resetting an empty client_
    // does nothing, so this also holds for UDP and ASCII.
    client_.reset();
    if (raw_ >= 0)
        close(raw_);
    raw_ = -1;
    // A clean stop on SIGTERM is part of the contract.
    if (slave_) {
        EXPECT_EQ(slave_->arreter(), std::optional<int>(0));
    }
}

std::unique_ptr<Esclave> VantrelSlave::start(const std::vector<std::string>& options) const
{
    return Esclave::vantrel(options);
}

std::vector<std::string> VantrelSlave::baseOptions() const
{
    return {"--late-ms", std::to_string(kLateMs), "--quiet"};
}

Modbus VantrelSlave::connect() const
{
    // Everything but Tcp takes the pty, so this may be called for TCP and RTU alone; under UDP
    // pty_ is null.
    return GetParam() == Transport::Tcp ? tcpClient(port_) : rtuClient(pty_->maitre());
}

int VantrelSlave::link() const
{
    // Gives -1 when SetUp opened neither link.
    return client_ ? modbus_get_socket(client_.get()) : raw_;
}

std::vector<uint8_t> VantrelSlave::receive(std::chrono::milliseconds timeout)
{
    const int fd = link();
    const bool tcp = GetParam() == Transport::Tcp;
    const bool rtu = GetParam() == Transport::Rtu;
    std::vector<uint8_t> in;
    const auto deadline = Horloge::now() + timeout;
    for (;;) {
        // The length in bytes 4 and 5 counts what follows it, so the frame is 6 bytes longer: a
        // length of 5 ends the wait at 11 bytes. The first size test guards the reading of that
        // field, as TCP may deliver the header in pieces.
        if (tcp && in.size() >= 6 && in.size() >= 6u + ((in[4] << 8) | in[5]))
            break;
        if ((GetParam() == Transport::Udp && !in.empty()) || (GetParam() == Transport::Ascii && !in.empty() && in.back() == '\n'))
            break;
        // The time left is measured against one fixed deadline, so bytes that trickle in do not
        // prolong the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Horloge::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // RTU has no length or end mark that this loop could use, so once bytes have come 100 ms
        // of silence ends the answer. That wait is not cut to the time left and may run slightly
        // past the deadline.
        const int wait = rtu && !in.empty() ? 100 : static_cast<int>(left.count());
        if (poll(&p, 1, wait) <= 0) {
            if (rtu && !in.empty())
                break;
            // A timeout or an interrupted poll goes back to the deadline test, which decides
            // whether to end.
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // A closed link or a read error ends the wait with the bytes received so far.
        if (n <= 0)
            break;
        in.insert(in.end(), chunk, chunk + n);
    }
    return in;
}

std::vector<uint8_t> VantrelSlave::sendAndReceive(const std::vector<uint8_t>& adu, std::chrono::milliseconds timeout)
{
    const int fd = link();
    // A failed or partial write gives an empty result, which callers see as no answer.
    if (write(fd, adu.data(), adu.size()) != static_cast<ssize_t>(adu.size()))
        return {};
    return receive(timeout);
}

std::optional<std::vector<uint8_t>> VantrelSlave::exchange(
    int unit, const std::vector<uint8_t>& pdu, std::chrono::milliseconds timeout)
{
    // UDP counts as tcp here: its datagrams carry the same MBAP header.
    const bool tcp = !serial();
    if (GetParam() == Transport::Ascii) {
        const std::vector<uint8_t> in = sendAndReceive(asciiFrame(unit, pdu), timeout);
        const auto bytes = asciiBytes(in);
        if (!bytes || bytes->size() < 2 || (*bytes)[0] != unit) {
            // Silence returns nothing without a failure, since some tests expect it. Bytes that
            // are not a valid answer from this unit do fail the test.
            if (!in.empty())
                ADD_FAILURE() << "not the answer: " << in.size() << " bytes";
            return std::nullopt;
        }
        return std::vector<uint8_t>(bytes->begin() + 1, bytes->end());
    }
    std::vector<uint8_t> adu;
    if (tcp) {
        // The MBAP length counts the unit byte and the PDU: a 5 byte PDU gives 6.
        const std::size_t length = 1 + pdu.size();
        // 0x42 0x43 is the transaction id; the answer must bring it back, or it is refused below.
        adu = {0x42, 0x43, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    }
    adu.push_back(static_cast<uint8_t>(unit));
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    if (!tcp)
        adu = withCrc(std::move(adu));
    const std::vector<uint8_t> in = sendAndReceive(adu, timeout);
    if (tcp) {
        // Eight bytes are the 7 of the header and a function code, the least an answer can hold.
        if (in.size() < 8 || in[0] != 0x42 || in[1] != 0x43 || in[6] != unit) {
            if (!in.empty())
                ADD_FAILURE() << "not the answer: " << in.size() << " bytes";
            return std::nullopt;
        }
        return std::vector<uint8_t>(in.begin() + 7, in.end());
    }
    // Four bytes are the address, a function code and the CRC. The received CRC is rebuilt low
    // byte first; the shift binds tighter than the OR.
    if (in.size() < 4 || in[0] != unit
        || crcRtu(in.data(), in.size() - 2) != (in[in.size() - 2] | in[in.size() - 1] << 8)) {
        if (!in.empty())
            ADD_FAILURE() << "not the answer: " << in.size() << " bytes";
        return std::nullopt;
    }
    return std::vector<uint8_t>(in.begin() + 1, in.end() - 2);
}

std::vector<uint16_t> VantrelSlave::readHolding(int address, int count)
{
    std::vector<uint16_t> values(static_cast<std::size_t>(count));
    // libmodbus writes count values into the vector, so it is sized beforehand. A failed read is
    // recorded and the vector is still returned, so the caller goes on.
    if (modbus_read_registers(client_.get(), address, count, values.data()) != count)
        ADD_FAILURE() << "read 03 at " << address << ": " << modbus_strerror(errno);
    return values;
}

cli::ReponseEtendue VantrelSlave::ask(const cli::RequeteEtendue& requete)
{
    using namespace vantrel::cli;
    const bool tcp = GetParam() == Transport::Tcp;
    const std::string pdu = ConstruirePduEtendue(requete);
    // Whatever is not TCP is framed as RTU, so this helper fits the TCP and RTU wires; the unit is
    // 01, as elsewhere in the fixture.
    const std::string trame = tcp ? TramageTcp().Envelopper("0x0040", "01", pdu) : TramageRtu().Envelopper("", "01", pdu);
    std::string recu;
    // cli/protocole works on hexadecimal text: the frame is turned into bytes for the link, and
    // the answer back into text for the decoder, which also gets the request.
    const std::vector<uint8_t> octets = sendAndReceive(OctetsDeTexteHexa(trame), 3000ms);
    AjouterTexteHexa(recu, octets.data(), octets.size());
    return DecoderReponseEtendue(tcp ? TramageTcp() : TramageRtu(), trame, recu);
}

void VantrelSlave::cliRequestsAreUnderstood(const std::string& productCode)
{
    using namespace vantrel::cli;
    struct Case {
        FonctionCli function;
        std::vector<std::string> words;
        Issue issue;
        std::vector<std::string> lines;
    };
    // Addresses are hexadecimal and counts decimal: 0000 with 11 gives the eleven lines up to
    // 0x000A. The order matters, as the last read covers both writes: 1 at 0x0010, then 0, 1, 1
    // from 0x0011, between the untouched coils 0x000F and 0x0014.
    const Case cases[] = {
        {FonctionCli::LectureBobines, {"0000", "11"}, Issue::Lecture,
            {"(0x0000) - 1", "(0x0001) - 0", "(0x0002) - 0", "(0x0003) - 1", "(0x0004) - 0", "(0x0005) - 0",
                "(0x0006) - 1", "(0x0007) - 0", "(0x0008) - 0", "(0x0009) - 1", "(0x000A) - 0"}},
        {FonctionCli::LectureEntrees, {"fffb", "5"}, Issue::Lecture,
            {"(0xFFFB) - 1", "(0xFFFC) - 0", "(0xFFFD) - 1", "(0xFFFE) - 0", "(0xFFFF) - 1"}},
        {FonctionCli::EcritureBobine, {"0010", "1"}, Issue::Ecriture, {}},
        {FonctionCli::EcritureBobines, {"0011", "011"}, Issue::Ecriture, {}},
        {FonctionCli::LectureBobines, {"000F", "6"}, Issue::Lecture,
            {"(0x000F) - 1", "(0x0010) - 1", "(0x0011) - 0", "(0x0012) - 1", "(0x0013) - 1", "(0x0014) - 0"}},
    };
    for (const Case& c : cases) {
        const RequeteEtendue requete = FaireRequeteEtendue(c.function, c.words);
        const ReponseEtendue r = ask(requete);
        EXPECT_EQ(r.issue, c.issue) << requete.texte << ": " << r.erreur;
        EXPECT_EQ(r.lignes, c.lines) << requete.texte;
    }
    const ReponseEtendue id = ask(FaireRequeteEtendue(FonctionCli::Identification, {}));
    ASSERT_EQ(id.issue, Issue::Lecture) << id.erreur;
    ASSERT_EQ(id.lignes.size(), 3u);
    EXPECT_EQ(id.lignes[0], "VendorName: Vantrel");
    EXPECT_EQ(id.lignes[1], "ProductCode: " + productCode);
    // rfind from position 0 tests for a prefix, so what follows 3.0 is free.
    EXPECT_EQ(id.lignes[2].rfind("MajorMinorRevision: 3.0", 0), 0u) << id.lignes[2];
}

void VantrelSlave::onlyListedUnitsAnswer(const std::vector<int>& others, std::chrono::milliseconds timeout)
{
    // The timeout applies to the answered reads too, and it stays on the client afterwards, as
    // does the last unit set.
    setTimeout(client_.get(), timeout);
    uint16_t value = 0;
    // The range 32-33 of the option is decimal, hence 0x20 and 0x21 here.
    for (const int unit : {0x11, 0x20, 0x21}) {
        modbus_set_slave(client_.get(), unit);
        EXPECT_EQ(modbus_read_registers(client_.get(), 0x0005, 1, &value), 1) << unit << ": " << modbus_strerror(errno);
        EXPECT_EQ(value, 0x0005);
    }
    for (const int unit : others) {
        modbus_set_slave(client_.get(), unit);
        EXPECT_EQ(modbus_read_registers(client_.get(), 0x0005, 1, &value), -1) << unit;
        // ETIMEDOUT tells silence from an exception answer, for which libmodbus also returns -1
        // but sets another errno.
        EXPECT_EQ(errno, ETIMEDOUT) << unit;
    }
}

std::unique_ptr<Esclave> PymodbusSlave::start(const std::vector<std::string>& options) const
{
    // SetUp reaches this through the virtual call, with baseOptions giving none of vantrel-slave's
    // own options.
    return Esclave::pymodbus(options);
}

} // namespace vantrel::test
