#include "dialogue_state.h"

namespace prank {

int hit;
int bad;
int Rnd;

} // namespace prank
