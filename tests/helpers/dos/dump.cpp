// Test helper: writes the active page of the text screen, at its own width
// and height, from video memory to SCREEN.BIN.
#include "screen.h"

int main()
{
    screen::write_page("SCREEN.BIN", dos::bios_byte(dos::bios_data::ACTIVE_PAGE));
    return 0;
}
