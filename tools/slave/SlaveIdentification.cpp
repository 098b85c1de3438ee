#include "tools/slave/SlaveIdentification.h"

#include <algorithm>
#include <cstdio>

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "0"
#endif

namespace vantrel::slave {

namespace {

// Basic, regular and extended categories, stream and individual access.
constexpr uint8_t kConformityLevel = 0x83;
// An identification answer spends 7 bytes of its PDU before its objects.
constexpr std::size_t kIdentificationHeader = 7;

} // namespace

// Basic (00..02), regular (04, 05) and private extended objects, the first with bytes that are
// not all printable, to try how a master shows them.
Identification::Identification(int split, bool stuck, int privateObjects)
    : objects_{
        {0x00, "Vantrel"},
        {0x01, "vantrel-slave"},
        {0x02, VANTREL_VERSION},
        {0x04, "Vantrel slave simulator"},
        {0x05, "vantrel-slave"},
        {0x80, std::string("raw\x00\x01\xFF", 6)},
    }
    , split_(split)
    , stuck_(stuck)
{
    for (int n = 1; n <= privateObjects; ++n) {
        char text[48];
        std::snprintf(text, sizeof text, "private object 0x%02X of vantrel-slave....", 0x80 + n);
        objects_.push_back({static_cast<uint8_t>(0x80 + n), std::string(text, 40)});
    }
}

Reply Identification::identify(const Request& r) const
{
    std::vector<const DeviceObject*> objects;
    if (r.readCode == 4) {
        // Individual access: the object asked, or exception 02.
        for (const DeviceObject& o : objects_) {
            if (o.id == r.objectId)
                objects.push_back(&o);
        }
        if (objects.empty())
            return Reply::refused(kIllegalAddress);
    } else {
        // Stream access over the category, from the object asked; an object it lacks starts it
        // from its first one again, as the protocol says.
        const int last = r.readCode == 1 ? 0x02 : r.readCode == 2 ? 0x7F : 0xFF;
        for (const DeviceObject& o : objects_) {
            if (o.id <= last)
                objects.push_back(&o);
        }
        const auto from
            = std::find_if(objects.begin(), objects.end(), [&](const DeviceObject* o) { return o->id == r.objectId; });
        if (from != objects.end())
            objects.erase(objects.begin(), from);
    }
    std::vector<uint8_t> list;
    std::size_t count = 0;
    std::size_t room = kMaxPdu - kIdentificationHeader;
    for (; count < objects.size(); ++count) {
        const DeviceObject& o = *objects[count];
        if ((split_ > 0 && count == static_cast<std::size_t>(split_)) || 2 + o.value.size() > room)
            break;
        list.push_back(o.id);
        list.push_back(static_cast<uint8_t>(o.value.size()));
        list.insert(list.end(), o.value.begin(), o.value.end());
        room -= 2 + o.value.size();
    }
    bool more = count < objects.size();
    uint8_t next = more ? objects[count]->id : 0;
    if (stuck_) {
        more = true;
        next = static_cast<uint8_t>(r.objectId);
    }
    Bytes pdu{static_cast<uint8_t>(kMei), static_cast<uint8_t>(kMeiDeviceIdentification),
        static_cast<uint8_t>(r.readCode), kConformityLevel, static_cast<uint8_t>(more ? 0xFF : 0x00), next,
        static_cast<uint8_t>(count)};
    pdu.insert(pdu.end(), list.begin(), list.end());
    char text[64];
    if (more)
        std::snprintf(text, sizeof text, "%zu object%s, more follows from 0x%02X", count, count == 1 ? "" : "s", next);
    else
        std::snprintf(text, sizeof text, "%zu object%s", count, count == 1 ? "" : "s");
    return Reply::answer(std::move(pdu), text);
}

// The server id, the run indicator (on) and a text.
Reply Identification::reportServerId() const
{
    const std::string text = "vantrel-slave " VANTREL_VERSION;
    Bytes pdu{static_cast<uint8_t>(kReportServerId), 0, 0x56, 0x54, 0xFF};
    pdu.insert(pdu.end(), text.begin(), text.end());
    pdu[1] = static_cast<uint8_t>(pdu.size() - 2);
    return Reply::answer(std::move(pdu));
}

} // namespace vantrel::slave
