// The UEFI hand-over's reading of a Boot#### variable's bytes: an option
// starts a system of the PC's own only if it is active, shown and not an
// application, and its first path parses (nodes of 4 bytes or more, within
// the paths' length, up to an end node) and goes through neither a network
// nor the firmware's own volume; optional data of any length after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "boot_option.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A node of data bytes, its length as said or as it is.
Bytes node(std::uint8_t type, std::uint8_t sub_type, std::size_t data, long length = -1)
{
    const std::size_t said = length < 0 ? 4 + data : static_cast<std::size_t>(length);
    Bytes bytes = {type, sub_type, static_cast<std::uint8_t>(said),
                   static_cast<std::uint8_t>(said >> 8)};
    bytes.resize(4 + data, 0x11);
    return bytes;
}

const Bytes end_node = node(0x7F, 0xFF, 0);
// A disk on a SATA port: PciRoot, Pci, Sata.
const Bytes disk = node(2, 1, 8) + node(1, 1, 2) + node(3, 0x12, 6);
// The file of a system on it, \EFI\BOOT\BOOTX64.EFI as UTF-16.
const Bytes file = node(4, 4, 42);

constexpr std::uint32_t active = 0x1, hidden = 0x8, application = 0x100;

// The option's bytes: attributes, the paths' length (as said, or as they
// are), a description ("Disk", ended unless told otherwise), then the paths
// and optional data.
Bytes option(std::uint32_t attributes, const Bytes& paths, const Bytes& optional = {},
             long said = -1, bool ended = true)
{
    const std::size_t length = said < 0 ? paths.size() : static_cast<std::size_t>(said);
    Bytes bytes = {static_cast<std::uint8_t>(attributes), static_cast<std::uint8_t>(attributes >> 8),
                   static_cast<std::uint8_t>(attributes >> 16),
                   static_cast<std::uint8_t>(attributes >> 24),
                   static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    for (char c : std::string("Disk"))
        bytes = bytes + Bytes{static_cast<std::uint8_t>(c), 0};
    if (!ended)
        return bytes;
    return bytes + Bytes{0, 0} + paths + optional;
}

struct Case {
    const char* name;
    Bytes option;
    bool system;
};

const Case cases[] = {
    {"whole_disk", option(active, disk + end_node), true},
    {"file_on_a_disk", option(active, disk + file + end_node), true},
    {"a_second_path_after_the_first", option(active, disk + end_node + file + end_node), true},
    // A kernel's command line, say: more than any fixed buffer would hold.
    {"optional_data_of_2100_bytes", option(active, disk + end_node, Bytes(2100, 'x')), true},
    {"inactive", option(0, disk + end_node), false},
    {"hidden", option(active | hidden, disk + end_node), false},
    {"application", option(active | application, disk + end_node), false},
    {"nic_by_mac_address", option(active, node(2, 1, 8) + node(3, 11, 33) + end_node), false},
    {"ipv4", option(active, disk + node(3, 12, 23) + end_node), false},
    {"ipv6", option(active, disk + node(3, 13, 56) + end_node), false},
    {"uri", option(active, disk + node(3, 24, 20) + end_node), false},
    {"firmware_volume_file", option(active, node(4, 7, 16) + node(4, 6, 16) + end_node), false},
    {"node_shorter_than_4_bytes", option(active, node(2, 1, 8) + node(1, 1, 0, 3) + end_node),
     false},
    {"node_of_length_0", option(active, node(2, 1, 8) + node(1, 1, 0, 0) + end_node), false},
    {"node_past_the_paths_length", option(active, disk + node(4, 4, 42, 200) + end_node), false},
    {"no_end_node", option(active, disk), false},
    {"end_node_past_the_paths_length", option(active, disk + end_node, {}, disk.size()), false},
    {"paths_longer_than_the_variable", option(active, disk + end_node, {}, 300), false},
    {"description_without_its_end", option(active, {}, {}, 0, false), false},
    {"no_paths", option(active, {}), false},
    {"shorter_than_its_attributes", Bytes{1, 0, 0}, false},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class BootOptionTest : public testing::TestWithParam<Case> {};

TEST_P(BootOptionTest, StartsASystem)
{
    const Case& c = GetParam();
    // Its own copy, as long as it is: a read past it is the sanitizers'.
    const Bytes bytes = c.option;
    EXPECT_EQ(starts_a_system(bytes.data(), bytes.size()), c.system);
}

INSTANTIATE_TEST_SUITE_P(Options, BootOptionTest, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
