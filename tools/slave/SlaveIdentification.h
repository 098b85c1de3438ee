#pragma once
// What the simulator says of itself: Read Device Identification (43/14) and Report Server ID (17).
#include "tools/slave/SlaveRequest.h"

#include <string>
#include <vector>

namespace vantrel::slave {

struct DeviceObject {
    uint8_t id;
    std::string value;
};

class Identification {
public:
    // `split`: at most that many objects per answer (0: as many as fit); `stuck`: "more follows"
    // naming the object asked, always; `privateObjects`: that many more after 0x80.
    Identification(int split, bool stuck, int privateObjects);

    Reply identify(const Request& r) const;
    Reply reportServerId() const;

private:
    std::vector<DeviceObject> objects_;
    int split_;
    bool stuck_;
};

} // namespace vantrel::slave
