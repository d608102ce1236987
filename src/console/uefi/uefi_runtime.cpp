// The entry point the firmware calls, and the hand-over at EXIT.
#include "boot_option.h"
#include "efi.h"

int main();

namespace efi {
SystemTable* system;
}

namespace {

// The size of a variable of the boot manager's; 0 if there is none.
efi::Uintn size_of(const char16_t* name)
{
    efi::Uintn size = 0;
    return efi::system->runtime_services->get_variable(name, &efi::GLOBAL_VARIABLE_GUID, nullptr,
                                                       &size, nullptr)
            == efi::BUFFER_TOO_SMALL
        ? size
        : 0;
}

// A variable of the boot manager's, read whole whatever its size, into the
// firmware's pool. No bytes if there is no such variable, or no memory.
class Variable {
public:
    explicit Variable(const char16_t* name) : size_(size_of(name)), pool_(size_)
    {
        if (pool_.bytes() == nullptr
            || efi::system->runtime_services->get_variable(name, &efi::GLOBAL_VARIABLE_GUID,
                                                           nullptr, &size_, pool_.bytes())
                != efi::SUCCESS)
            size_ = 0;
    }

    const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(pool_.bytes()); }
    efi::Uintn size() const { return size_; }

private:
    efi::Uintn size_;
    const efi::Pool pool_;
};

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

bool option_starts_a_system(std::uint16_t number)
{
    char16_t name[9];
    option_name(name, number);
    const Variable option(name);
    return starts_a_system(option.bytes(), option.size());
}

// The firmware's next boot option would be the stick, the CD or the network
// again after a boot from a later one, and the joke with it; an error
// returned would have its boot manager go on to the next, but say first
// that this one failed. So the first option of the boot order, other than
// the one booted, that starts a system of the PC's own is named the next
// boot, and the PC reset. The boot manager then starts that option as it
// starts any, its paths expanded as only it knows how (a disk's option
// often names the disk alone, or a partition without its disk), where
// LoadImage would take only a path to a file. With no such option, this
// returns.
void start_next_system()
{
    auto* runtime = efi::system->runtime_services;
    std::uint16_t current = 0;
    efi::Uintn size = sizeof current;
    const bool have_current = runtime->get_variable(u"BootCurrent", &efi::GLOBAL_VARIABLE_GUID,
                                                    nullptr, &size, &current) == efi::SUCCESS;
    const Variable order(u"BootOrder");
    for (efi::Uintn at = 0; at + 1 < order.size(); at += 2) {
        const std::uint16_t number = static_cast<std::uint16_t>(
            order.bytes()[at] | order.bytes()[at + 1] << 8);
        if ((have_current && number == current) || !option_starts_a_system(number))
            continue;
        if (runtime->set_variable(u"BootNext", &efi::GLOBAL_VARIABLE_GUID,
                                  efi::VARIABLE_NON_VOLATILE | efi::VARIABLE_BOOTSERVICE_ACCESS
                                      | efi::VARIABLE_RUNTIME_ACCESS,
                                  sizeof number, &number) == efi::SUCCESS)
            runtime->reset_system(efi::ResetCold, efi::SUCCESS, 0, nullptr);
        return;
    }
}

} // namespace

// Returns when the program has said farewell and the PC has no system of
// its own to start: the error then sends the firmware's boot manager on to
// its next boot option, where success would show its menu instead.
extern "C" efi::Status efi_main(efi::Handle, efi::SystemTable* table)
{
    efi::system = table;
    // The boot manager arms a watchdog that would reset the PC after five
    // minutes of the joke.
    table->boot_services->set_watchdog_timer(0, 0, 0, nullptr);
    uefi_console_start();
    main();
    uefi_console_end();
    start_next_system();
    return efi::ABORTED;
}
