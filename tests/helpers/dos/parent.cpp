// Test helper: runs PRANKSHL.COM as a DOS parent can, through EXEC (int 21h
// AX=4B00h), in the scenario that its command tail names, and writes what
// it found to RESULT.TXT, a line each: "status N", "chain ok" or "chain
// broken" (DOS's memory chain walked from the list of lists afterwards),
// and as the scenario has them "canary COUNT SPREAD" (how many bytes of the
// memory past the program's block changed, and how far apart), "screen
// same|changed" (the text page before and after) and "cursor ROW COLUMN"
// (on the active page), "size COLUMNS ROWS" (of the mode it ran in). "block
// N" gives the program a block of exactly N paragraphs. The program's
// standard handles are IN.TXT, OUT.TXT and ERR.TXT, set with 45h and 46h,
// unless the scenario says otherwise; a screen the program wrote on goes to
// SCREEN.BIN (and for page1, page 0 to PAGE0.BIN), as screen.h writes it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "interrupt.h"
#include "screen.h"

// Hooks for int 21h and int 10h, defined below.
extern "C" std::uint32_t old21, old10;
extern "C" char hook21[], hook10[], hidden21[], hidden10[];
extern "C" std::uint8_t last_row;

namespace {

using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u8 = std::uint8_t;
using dos::bios_video;
using dos::dos_call;
using dos::far_byte;
using dos::far_word;
using dos::offset;
using dos::Regs;
namespace bios_data = dos::bios_data;

// Memory outside this segment, by segment and offset.
void far_fill(u16 seg, u16 at, u8 value, u16 n)
{
    asm volatile("pushw %%es\n\tmovw %%dx, %%es\n\trep stosb\n\tpopw %%es"
                 : "+D"(at), "+c"(n)
                 : "d"(seg), "a"(value)
                 : "memory");
}

void far_read(u16 seg, u16 at, u8* to, u16 n)
{
    for (u16 i = 0; i < n; ++i)
        to[i] = far_byte(seg, static_cast<u16>(at + i));
}

// Fills paragraphs of memory from seg on with value.
void fill_paragraphs(u16 seg, u16 paragraphs, u8 value)
{
    while (paragraphs > 0) {
        const u16 now = paragraphs > 0x800 ? 0x800 : paragraphs;
        far_fill(seg, 0, value, static_cast<u16>(now * 16));
        seg = static_cast<u16>(seg + now);
        paragraphs = static_cast<u16>(paragraphs - now);
    }
}

// How many bytes of the paragraphs from seg on are not value, and how far
// apart the first and the last of them are, in bytes.
struct Changes {
    u32 count = 0, first = 0, last = 0;
};

Changes changed_bytes(u16 seg, u16 paragraphs, u8 value)
{
    Changes c;
    for (u32 i = 0; i < u32{paragraphs} * 16; ++i) {
        if (far_byte(static_cast<u16>(seg + (i >> 4)), static_cast<u16>(i & 15)) == value)
            continue;
        if (c.count++ == 0)
            c.first = i;
        c.last = i;
    }
    return c;
}

// The results, gathered here and written at the end.
char result[512];
std::size_t result_len;

void say(const char* text)
{
    while (*text && result_len < sizeof result)
        result[result_len++] = *text++;
}

void say_number(u16 n)
{
    char digits[6];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n = static_cast<u16>(n / 10);
    } while (n > 0);
    while (len > 0) {
        const char one[2] = {digits[--len], 0};
        say(one);
    }
}

u16 create(const char* name)
{
    Regs r{0x3C00, 0, 0, offset(name)};
    return dos_call(r) ? r.ax : 0xFFFF;
}

u16 open(const char* name, u8 mode)
{
    Regs r{static_cast<u16>(0x3D00 | mode), 0, 0, offset(name)};
    return dos_call(r) ? r.ax : 0xFFFF;
}

void close(u16 handle)
{
    Regs r{0x3E00, handle};
    dos_call(r);
}

void write_file(const char* name, const void* bytes, u16 n)
{
    const u16 handle = create(name);
    Regs r{0x4000, handle, n, offset(bytes)};
    dos_call(r);
    close(handle);
}

// DOS's memory chain, from the list of lists (AH=52h: the first block's
// segment is the word before ES:BX): every block marked M but the last, Z.
bool chain_whole()
{
    u16 first;
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%es\n\t"
                 "movb $0x52, %%ah\n\t"
                 "int $0x21\n\t"
                 "movw %%es:-2(%%bx), %%ax\n\t"
                 "popw %%es\n\t"
                 "popl %%ebp"
                 : "=a"(first)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory");
    u16 seg = first;
    for (int i = 0; i < 1000; ++i) {
        const u8 mark = far_byte(seg, 0);
        if (mark == 'Z')
            return true;
        if (mark != 'M')
            return false;
        seg = static_cast<u16>(seg + far_word(seg, 3) + 1);
    }
    return false;
}

// AX is given whole, function and number, and taken back as changed: AH
// set in the asm behind an operand of AL alone would clobber what the
// compiler keeps there.
u32 get_vector(u8 number)
{
    u16 seg, off;
    u16 ax = static_cast<u16>(0x3500 | number);
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %%dx\n\t"
                 "popw %%es\n\t"
                 "popl %%ebp"
                 : "=d"(seg), "=b"(off), "+a"(ax)
                 :
                 : "ecx", "esi", "edi", "memory");
    return u32{seg} << 16 | off;
}

void set_vector(u8 number, u32 vector)
{
    u16 ax = static_cast<u16>(0x2500 | number);
    u16 seg = static_cast<u16>(vector >> 16);
    u16 off = static_cast<u16>(vector);
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "movw %%cx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+c"(seg), "+d"(off)
                 :
                 : "ebx", "esi", "edi", "memory");
}

u16 code_segment()
{
    u16 cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

struct [[gnu::packed]] ExecBlock {
    u16 environment;
    u16 tail, tail_seg;
    u16 fcb1, fcb1_seg;
    u16 fcb2, fcb2_seg;
};

const char child[] = "PRANKSHL.COM";
const char empty_tail[] = "\0\r";
ExecBlock block;
u32 saved_esp;

// EXEC, with the child's status from AH=4Dh, or 0xFFFF if it could not
// start. DOS 2 kept no register across it, so SS, SP, DS and ES are put
// back from what CS addresses. With dirty, the upper halves of the
// registers, ESP's too, are left set for the child.
u16 exec(bool dirty)
{
    const u16 cs = code_segment();
    block = {0, offset(empty_tail), cs, 0x5C, cs, 0x6C, cs};
    u16 ax = 0x4B00;
    u16 bx = offset(&block);
    u16 dx = offset(child);
    u16 dirt = dirty;
    bool failed;
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movl %%esp, %%cs:%[sp]\n\t"
                 "testw %%si, %%si\n\t"
                 "jz 1f\n\t"
                 "orl $0x5A5A0000, %%esp\n\t"
                 "orl $0xA5A50000, %%eax\n\t"
                 "orl $0xA5A50000, %%ebx\n\t"
                 "orl $0xA5A50000, %%edx\n\t"
                 "movl $0xA5A5A5A5, %%ecx\n\t"
                 "movl $0xA5A5A5A5, %%esi\n\t"
                 "movl $0xA5A5A5A5, %%edi\n\t"
                 "movl $0xA5A5A5A5, %%ebp\n"
                 "1:\n\t"
                 "int $0x21\n\t"
                 "movw %%cs, %%bx\n\t"
                 "movw %%bx, %%ss\n\t"
                 "movl %%cs:%[sp], %%esp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+b"(bx), "+d"(dx), "+S"(dirt), "=@ccc"(failed),
                   [sp] "+m"(saved_esp)
                 :
                 : "ecx", "edi", "memory");
    if (failed)
        return 0xFFFF;
    Regs r{0x4D00};
    dos_call(r);
    return static_cast<u16>(r.ax & 0xFF);
}

// The text screen: its page, its cells, the cursor.
u16 active_page() { return dos::bios_byte(bios_data::ACTIVE_PAGE); }

void fill_page(u16 page, char c, u8 colours)
{
    const u16 start = screen::page_start(page);
    for (u16 i = 0; i < screen::columns() * screen::rows(); ++i) {
        far_fill(0xB800, static_cast<u16>(start + 2 * i), static_cast<u8>(c), 1);
        far_fill(0xB800, static_cast<u16>(start + 2 * i + 1), colours, 1);
    }
}

u8 before[4000];

bool same_screen(u16 n)
{
    for (u16 i = 0; i < n; ++i)
        if (far_byte(0xB800, i) != before[i])
            return false;
    return true;
}

bool is(const char* tail, const char* word)
{
    std::size_t i = 0;
    for (; word[i]; ++i)
        if (tail[i] != word[i])
            return false;
    return tail[i] == '\r' || tail[i] == ' ' || tail[i] == '\0';
}

// The number after the tail's first word and a blank.
u16 number(const char* tail)
{
    while (*tail != ' ' && *tail != '\r')
        ++tail;
    u16 n = 0;
    for (++tail; *tail >= '0' && *tail <= '9'; ++tail)
        n = static_cast<u16>(n * 10 + (*tail - '0'));
    return n;
}

} // namespace

// Hooks for int 21h and int 10h that change what DOS and the BIOS leave
// alone only by their own choice: after the real call, the upper halves of
// the 32-bit registers, and for the BIOS all of BP. The flags come back as
// the real call left them. And hooks that hide the screen's last row in
// the BIOS data area (40:84h at 0, as a BIOS before the EGA leaves it) from
// all but DOS and the BIOS, which are given last_row, the real one, for
// their calls: DOSBox's own would clip what they draw to the one row the
// 0 says.
asm(R"(
    .section .text.hooks, "ax"
    .macro scramble reg16, reg32
    pushw %\reg16
    movl $0xA5A55A5A, %\reg32
    popw %\reg16
    .endm
    .macro scramble_all
    scramble ax, eax
    scramble bx, ebx
    scramble cx, ecx
    scramble dx, edx
    scramble si, esi
    scramble di, edi
    .endm
    .globl hook21, hook10, old21, old10
hook21:
    pushfw
    lcallw *%cs:old21
    scramble_all
    scramble bp, ebp
    lretw $2
hook10:
    pushfw
    lcallw *%cs:old10
    scramble_all
    movl $0xA5A55A5A, %ebp
    lretw $2
    .macro last_row_is value
    pushw %ds
    pushw %ax
    movb \value, %al
    pushw $0x40
    popw %ds
    movb %al, 0x84
    popw %ax
    popw %ds
    .endm
    .macro hidden old
    last_row_is %cs:last_row
    pushfw
    lcallw *%cs:\old
    last_row_is $0
    lretw $2
    .endm
    .globl hidden21, hidden10, last_row
hidden21:
    hidden old21
hidden10:
    hidden old10
old21: .long 0
old10: .long 0
last_row: .byte 0
)");

int main()
{
    // The command tail, at 81h, past its blanks.
    const char* tail = reinterpret_cast<const char*>(0x81);
    while (*tail == ' ')
        ++tail;

    // Room for the child: this program keeps 64 KiB.
    Regs shrink{0x4A00, 0x1000};
    dos_call(shrink, code_segment());

    // The child's handles, this program's own kept aside.
    const bool console = is(tail, "hooks") || is(tail, "tall") || is(tail, "page1")
                         || is(tail, "wide") || is(tail, "wide43") || is(tail, "cga");
    static const char in_name[] = "IN.TXT", out_name[] = "OUT.TXT", err_name[] = "ERR.TXT",
                      nul_name[] = "NUL";
    u16 in = open(in_name, is(tail, "writeonly") ? 1 : 0);
    u16 out = 0xFFFF;
    if (is(tail, "readonly")) {
        close(create(out_name));
        out = open(out_name, 0);
    } else if (is(tail, "nul")) {
        out = open(nul_name, 1);
    } else if (!console) {
        out = create(out_name);
    }
    const u16 err = create(err_name);
    u16 kept[3];
    for (u16 h = 0; h < 3; ++h) {
        Regs dup{0x4500, h};
        dos_call(dup);
        kept[h] = dup.ax;
    }
    const u16 given[3] = {in, out, err};
    for (u16 h = 0; h < 3; ++h) {
        if (given[h] != 0xFFFF) {
            Regs force{0x4600, given[h], h};
            dos_call(force);
        }
    }

    // What stands around the child's block. For block N, a hole of N
    // paragraphs, the largest, which EXEC gives a .COM whole, below it a
    // small one for the copy of the environment that EXEC makes first (the
    // lowest that fits), a paragraph kept between them so that they stay
    // two, and the rest of memory taken and marked past it.
    u16 rest = 0, rest_size = 0;
    u16 kept_apart[32];
    std::size_t apart = 0;
    if (is(tail, "block") || is(tail, "fill")) {
        Regs largest{0x4800, 0xFFFF};
        dos_call(largest);
        const u16 all = largest.bx;
        if (is(tail, "fill")) {
            Regs take{0x4800, all};
            dos_call(take);
            fill_paragraphs(take.ax, all, 0xA5);
            Regs give{0x4900};
            dos_call(give, take.ax);
        } else {
            Regs take_environment{0x4800, 0x40};
            dos_call(take_environment);
            // Paragraphs taken one at a time until one is right after it
            // (the first ones fill gaps lower down), all kept to the end.
            const u16 after = static_cast<u16>(take_environment.ax + 0x41);
            do {
                Regs one{0x4800, 1};
                if (!dos_call(one))
                    break;
                kept_apart[apart++] = one.ax;
            } while (kept_apart[apart - 1] != after && apart < sizeof kept_apart / sizeof kept_apart[0]);
            Regs take_hole{0x4800, number(tail)};
            dos_call(take_hole);
            Regs left{0x4800, 0xFFFF};
            dos_call(left);
            Regs take_rest{0x4800, left.bx};
            dos_call(take_rest);
            rest = take_rest.ax, rest_size = left.bx;
            fill_paragraphs(rest, rest_size, 0x5A);
            for (const u16 hole : {take_hole.ax, take_environment.ax}) {
                Regs give{0x4900};
                dos_call(give, hole);
            }
        }
    }

    // The screen as the child finds it: for wide and wide43 132 columns by
    // 25 and by 43 rows, modes 55h and 54h of DOSBox's S3 card.
    if (is(tail, "tall") || is(tail, "cga")) {
        bios_video({0x0003});
        bios_video({0x1112, 0});
    }
    if (is(tail, "wide"))
        bios_video({0x0055});
    if (is(tail, "wide43"))
        bios_video({0x0054});
    if (is(tail, "page1"))
        bios_video({0x0501});
    if (console) {
        if (is(tail, "page1"))
            fill_page(0, 'p', 0x07);
        fill_page(active_page(), '#', 0x1E);
        bios_video({0x0200, static_cast<u16>(active_page() << 8), 0, 0x0500});
    }
    far_read(0xB800, 0, before, sizeof before);

    // For cga, the rows of a screen of 50 hidden behind a 0.
    const bool hidden = is(tail, "cga");
    last_row = dos::bios_byte(bios_data::LAST_ROW);
    u32 vectors[2] = {};
    if (is(tail, "hooks") || hidden) {
        vectors[0] = get_vector(0x21);
        vectors[1] = get_vector(0x10);
        old21 = vectors[0];
        old10 = vectors[1];
        set_vector(0x21, u32{code_segment()} << 16 | offset(hidden ? hidden21 : hook21));
        set_vector(0x10, u32{code_segment()} << 16 | offset(hidden ? hidden10 : hook10));
    }
    if (hidden)
        far_fill(bios_data::SEGMENT, bios_data::LAST_ROW, 0, 1);

    // The largest free block, which EXEC gives the program.
    Regs largest{0x4800, 0xFFFF};
    dos_call(largest);
    const u16 status = exec(is(tail, "esp"));

    if (is(tail, "hooks") || hidden) {
        set_vector(0x21, vectors[0]);
        set_vector(0x10, vectors[1]);
    }
    if (hidden)
        far_fill(bios_data::SEGMENT, bios_data::LAST_ROW, last_row, 1);
    for (u16 h = 0; h < 3; ++h) {
        Regs force{0x4600, kept[h], h};
        dos_call(force);
        close(kept[h]);
    }
    for (u16 h : given)
        if (h != 0xFFFF)
            close(h);

    say("status ");
    say_number(status);
    say("\r\nlargest ");
    say_number(largest.bx);
    say("\r\n");
    if (rest) {
        const Changes changed = changed_bytes(rest, rest_size, 0x5A);
        say("canary ");
        say_number(static_cast<u16>(changed.count > 0xFFFF ? 0xFFFF : changed.count));
        say(" ");
        const u32 spread = changed.count ? changed.last - changed.first + 1 : 0;
        say_number(static_cast<u16>(spread > 0xFFFF ? 0xFFFF : spread));
        say("\r\n");
        Regs give{0x4900};
        dos_call(give, rest);
    }
    for (std::size_t i = 0; i < apart; ++i) {
        Regs give{0x4900};
        dos_call(give, kept_apart[i]);
    }
    say(chain_whole() ? "chain ok\r\n" : "chain broken\r\n");
    if (!console) {
        say(same_screen(sizeof before) ? "screen same\r\n" : "screen changed\r\n");
    } else {
        const u16 page = active_page();
        const Regs cursor = bios_video({0x0300, static_cast<u16>(page << 8)});
        say("cursor ");
        say_number(static_cast<u16>(cursor.dx >> 8));
        say(" ");
        say_number(static_cast<u16>(cursor.dx & 0xFF));
        say("\r\nsize ");
        say_number(screen::columns());
        say(" ");
        say_number(screen::rows());
        say("\r\n");
        screen::write_page("SCREEN.BIN", page);
        if (is(tail, "page1"))
            screen::write_page("PAGE0.BIN", 0);
        bios_video({0x0500});
        bios_video({0x0003});
    }
    write_file("RESULT.TXT", result, static_cast<u16>(result_len));
    return 0;
}
