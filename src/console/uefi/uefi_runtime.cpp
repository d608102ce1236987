// The entry point the firmware calls, and the hand-over after a network boot.
#include "efi.h"

int main();

namespace efi {
SystemTable* system;
}

namespace {

// True if the path goes through a network: a NIC's address, or the
// protocol a file comes by. The path ends at its end node, or after size
// bytes; a path of more nodes than any device has is taken for a broken one.
bool through_network(const efi::DevicePath* node, std::uint64_t size = 1024)
{
    std::uint64_t at = 0;
    for (int i = 0; i < 64 && at + sizeof *node <= size && node->type != efi::END_DEVICE_PATH;
         ++i) {
        if (node->type == efi::MESSAGING_DEVICE_PATH
            && (node->sub_type == efi::MSG_MAC_ADDR_DP || node->sub_type == efi::MSG_IPV4_DP
                || node->sub_type == efi::MSG_IPV6_DP || node->sub_type == efi::MSG_URI_DP))
            return true;
        const std::uint64_t length = node->length[0] | node->length[1] << 8;
        if (length < sizeof *node)
            return false;
        at += length;
        node = reinterpret_cast<const efi::DevicePath*>(reinterpret_cast<const std::uint8_t*>(node)
                                                        + length);
    }
    return false;
}

bool booted_by_network(efi::Handle image)
{
    void* loaded;
    void* path;
    auto* boot = efi::system->boot_services;
    return boot->handle_protocol(image, &efi::LOADED_IMAGE_GUID, &loaded) == efi::SUCCESS
        && boot->handle_protocol(static_cast<efi::LoadedImage*>(loaded)->device_handle,
                                 &efi::DEVICE_PATH_GUID, &path) == efi::SUCCESS
        && through_network(static_cast<const efi::DevicePath*>(path));
}

// Boot####'s name for the option's number.
void option_name(char16_t (&name)[9], std::uint16_t number)
{
    const char16_t prefix[] = u"Boot";
    for (int i = 0; i < 4; ++i) {
        name[i] = prefix[i];
        const int digit = number >> (12 - 4 * i) & 0xF;
        name[4 + i] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    }
    name[8] = 0;
}

// True if the option starts a system of this PC's own: in use, shown, not
// an application, and not through a network.
bool starts_a_system(std::uint16_t number)
{
    char16_t name[9];
    option_name(name, number);
    // Attributes, the paths' length, the description, the paths; a
    // description and paths longer than this are not a disk's.
    alignas(8) static std::uint8_t option[2048];
    efi::Uintn size = sizeof option;
    if (efi::system->runtime_services->get_variable(name, &efi::GLOBAL_VARIABLE_GUID, nullptr,
                                                    &size, option) != efi::SUCCESS
        || size < 6)
        return false;
    const std::uint32_t attributes = option[0] | option[1] << 8 | option[2] << 16
        | static_cast<std::uint32_t>(option[3]) << 24;
    if (!(attributes & efi::LOAD_OPTION_ACTIVE)
        || attributes & (efi::LOAD_OPTION_HIDDEN | efi::LOAD_OPTION_CATEGORY_APP))
        return false;
    const std::uint64_t paths = option[4] | option[5] << 8;
    std::uint64_t at = 6;
    while (at + 1 < size && (option[at] | option[at + 1]))
        at += 2;
    at += 2;
    if (paths < sizeof(efi::DevicePath) || at + paths > size)
        return false;
    return !through_network(reinterpret_cast<const efi::DevicePath*>(option + at), paths);
}

// After a network boot, the firmware's next boot option would be the network
// again, and the joke with it, for ever: so the first option of the boot
// order that starts a system of this PC's own is named the next boot, and
// the PC reset. The firmware's boot manager then starts that option as it
// starts any, its paths expanded as only it knows how (a disk's option
// often names the disk alone, or a partition without its disk), where
// LoadImage would take only a path to a file. With no such option, back to
// the firmware's own order.
void start_next_system()
{
    auto* runtime = efi::system->runtime_services;
    std::uint16_t current = 0;
    efi::Uintn size = sizeof current;
    const bool have_current = runtime->get_variable(u"BootCurrent", &efi::GLOBAL_VARIABLE_GUID,
                                                    nullptr, &size, &current) == efi::SUCCESS;
    static std::uint16_t order[256];
    size = sizeof order;
    if (runtime->get_variable(u"BootOrder", &efi::GLOBAL_VARIABLE_GUID, nullptr, &size, order)
        != efi::SUCCESS)
        return;
    for (efi::Uintn i = 0; i < size / sizeof order[0]; ++i) {
        if ((have_current && order[i] == current) || !starts_a_system(order[i]))
            continue;
        if (runtime->set_variable(u"BootNext", &efi::GLOBAL_VARIABLE_GUID,
                                  efi::VARIABLE_NON_VOLATILE | efi::VARIABLE_BOOTSERVICE_ACCESS
                                      | efi::VARIABLE_RUNTIME_ACCESS,
                                  sizeof order[i], &order[i]) == efi::SUCCESS)
            runtime->reset_system(efi::ResetCold, efi::SUCCESS, 0, nullptr);
        return;
    }
}

} // namespace

// Returns when the program has said farewell. An error sends the firmware's
// boot manager on to its next boot option, the PC's own system, where
// success would show the boot manager's menu instead; after a network boot,
// the PC's own system is started by its option itself.
extern "C" efi::Status efi_main(efi::Handle image, efi::SystemTable* table)
{
    efi::system = table;
    // The boot manager arms a watchdog that would reset the PC after five
    // minutes of the joke.
    table->boot_services->set_watchdog_timer(0, 0, 0, nullptr);
    const bool by_network = booted_by_network(image);
    uefi_console_start();
    main();
    uefi_console_end();
    if (by_network)
        start_next_system();
    return efi::ABORTED;
}
