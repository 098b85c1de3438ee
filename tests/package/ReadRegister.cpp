// Reads one register from a Modbus/TCP slave on 127.0.0.1 and prints its value as 0xHHHH.
//   vantrel_read_register PORT holding|input ADDRESS
// Exit status 1 when the slave does not answer within two seconds or answers with an error.
#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PORT holding|input ADDRESS\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string table = argv[2];
    const int address = static_cast<int>(std::strtol(argv[3], nullptr, 0));

    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    if (!context) {
        std::fprintf(stderr, "modbus_new_tcp: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(context, 2, 0);
    uint16_t value = 0;
    int rc = modbus_connect(context);
    if (rc == 0)
        rc = table == "input" ? modbus_read_input_registers(context, address, 1, &value)
                              : modbus_read_registers(context, address, 1, &value);
    if (rc == 1)
        std::printf("0x%04X\n", value);
    else
        std::fprintf(
            stderr, "reading %s register %d on port %d: %s\n", table.c_str(), address, port, modbus_strerror(errno));
    modbus_close(context);
    modbus_free(context);
    return rc == 1 ? 0 : 1;
}
