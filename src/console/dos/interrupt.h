// DOS's calls, for the DOS program and the tests' own DOS programs; with
// the BIOS's calls and memory outside the segment, all under dos::.
#pragma once

#include <cstdint>

#include "../real_mode.h"

namespace dos {

using namespace real_mode;

// int 21h, DOS's calls.
[[gnu::always_inline]] inline bool dos_call(Regs& r) { return interrupt<0x21>(r); }

// int 21h with ES set to segment for the call, as DOS's calls on a block of
// memory take it. ESI carries the segment, so only EDI is left changed.
inline bool dos_call(Regs& r, std::uint16_t segment)
{
    bool failed;
    asm volatile("pushl %%ebp\n\tpushw %%es\n\tmovw %%si, %%es\n\t"
                 "int $0x21\n\tpopw %%es\n\tpopl %%ebp"
                 : REAL_MODE_REGS(r), "=@ccc"(failed), "+S"(segment)
                 :
                 : "edi", "memory");
    return !failed;
}

} // namespace dos
