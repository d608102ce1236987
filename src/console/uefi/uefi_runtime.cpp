// The entry point the firmware calls.
#include "efi.h"

int main();

namespace efi {
SystemTable* system;
}

// Returns when the program has said farewell. An error sends the firmware's
// boot manager on to its next boot option, the PC's own system, where
// success would show the boot manager's menu instead.
extern "C" efi::Status efi_main(efi::Handle, efi::SystemTable* table)
{
    efi::system = table;
    // The boot manager arms a watchdog that would reset the PC after five
    // minutes of the joke.
    table->boot_services->set_watchdog_timer(0, 0, 0, nullptr);
    uefi_console_start();
    main();
    uefi_console_end();
    return efi::ABORTED;
}
