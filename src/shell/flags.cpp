#include "flags.h"

namespace prank {

int hit;
int bad;
int Rnd;

} // namespace prank
