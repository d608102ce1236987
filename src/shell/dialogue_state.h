// The dialogue's state, in the three integers that the driver, the command
// key and the reply table share.
#pragma once

namespace prank {

// The code of the Escape key: EXIT stores it in hit, and the loop ends.
constexpr int ESCAPE_CODE = 27;

extern int hit; // end marker: 0 until EXIT
extern int bad; // despite its name, 1 once something has taken the line
extern int Rnd; // the last draw of a five-way reply

} // namespace prank
