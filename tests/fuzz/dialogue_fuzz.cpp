// The whole dialogue on arbitrary input: the program's own main, command key,
// reply table and line reader, inside a console made of memory that checks,
// as it goes, what must hold whatever is typed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console.h"
#include "dialogue_state.h"
#include "line_reader.h"
#include "reply_picker.h"
#include "reply_table.h"

// The program's main, renamed by the build: libFuzzer brings its own.
int prankshell_main();

namespace {

constexpr std::string_view banner =
    "\nSystems Error.....\a\nSystems Error.....\a\nSystems Error.....\a\n"
    "Systems Error.....\a\nSystems Error.....\a\nSystems Error.....\a\n"
    "Systems Error.....\a\nSystems Error.....\n\n";
constexpr std::string_view prompt = "C:\\>";
constexpr std::string_view fallback = "Bad command or file name\n\n";
constexpr std::string_view farewell = "\nSo long, SUCKER!!!\n";
constexpr std::string_view driver_texts[] = {banner, prompt, fallback, farewell, " ", "\n", "\n\n"};

constexpr std::size_t LINE_ROOM = 80;
constexpr unsigned char CTRL_Z = 26;

void must(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The input of the current run, and how much of it has been handed over.
const std::uint8_t* input;
std::size_t input_size;
std::size_t handed;
std::size_t fills;
bool source_dry;

// What the reader has given back so far: how far into the input its lines
// account for, and the input up to its first byte 26, which is all that may
// ever come back.
std::size_t accounted;
std::size_t usable;

LineReader reader;
bool read_exit;
std::size_t reads;
std::size_t prompts;
std::size_t writes;
bool said_farewell;

// Hands the input over in pieces of changing size, so that lines and
// carriage returns straddle the edges of blocks.
std::size_t fill(unsigned char* block, std::size_t room)
{
    static constexpr std::size_t pieces[] = {1, 7, 8, 9, 79, 80, 3, 4096};
    must(!source_dry, "input was read again after it ended");
    std::size_t n = pieces[fills++ % std::size(pieces)];
    if (n > room)
        n = room;
    if (n > input_size - handed)
        n = input_size - handed;
    for (std::size_t i = 0; i < n; ++i)
        block[i] = input[handed + i];
    handed += n;
    source_dry = n == 0;
    return n;
}

void skip_carriage_returns()
{
    while (accounted < usable && input[accounted] == '\r')
        ++accounted;
}

// Checks a line just read against the input it came from.
void account_for(const char* line, std::size_t n)
{
    must(n < LINE_ROOM, "a line is longer than 79 bytes");
    must(line[n] == '\0', "a line is not terminated");
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        must(c != '\n' && c != '\r' && c != CTRL_Z, "a line holds a newline, carriage return or 26");
        skip_carriage_returns();
        must(accounted < usable && input[accounted] == c, "a line is not what was typed");
        ++accounted;
    }
    skip_carriage_returns();
    if (reader.ended()) {
        must(accounted == usable, "input before the end was lost");
    } else if (n < LINE_ROOM - 1) {
        must(accounted < usable && input[accounted] == '\n', "a short line did not end at a newline");
        ++accounted;
    }
}

// EXIT, in any letter case, and nothing more or less, up to the line's
// first NUL, where the program's string of it ends.
bool is_exit(const char* line, std::size_t n)
{
    n = strnlen(line, n);
    if (n != 4)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((line[i] & ~0x20) != "EXIT"[i])
            return false;
    return true;
}

bool is_own_text(std::string_view text)
{
    for (std::string_view own : driver_texts)
        if (text == own)
            return true;
    for (const prank::ReplyEntry& row : prank::reply_table)
        for (std::string_view own : row.texts)
            if (text == own)
                return true;
    return false;
}

} // namespace

void console_clear() {}

void console_write(std::string_view text)
{
    must(is_own_text(text), "written text is not one of the program's own");
    must(writes++ > 0 || text == banner, "the banner does not come first");
    must(!said_farewell, "something was written after the farewell");
    said_farewell = text == farewell;
    must(!said_farewell || read_exit || reader.ended(),
         "the farewell follows neither EXIT nor the end of the input");
    if (text == prompt)
        ++prompts;
}

std::size_t console_read_line(char* line, std::size_t capacity)
{
    must(capacity == LINE_ROOM, "the driver reads into something other than its 80 bytes");
    must(prompts == reads + 1, "a line is read without exactly one prompt before it");
    must(reads++ <= input_size + 1, "the dialogue reads on after the end of input");
    must(!read_exit, "a line is read after EXIT");
    const std::size_t n = reader.read_line(line, capacity, fill);
    account_for(line, n);
    read_exit = is_exit(line, n);
    return n;
}

bool console_input_ended()
{
    return reader.ended();
}

int console_finish()
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    input = data;
    input_size = size;
    handed = fills = 0;
    source_dry = false;
    accounted = 0;
    usable = 0;
    while (usable < size && data[usable] != CTRL_Z)
        ++usable;
    reader = LineReader{};
    read_exit = false;
    reads = prompts = writes = 0;
    said_farewell = false;
    prank::hit = prank::bad = prank::Rnd = 0;
    prank::rand_state = 1;

    must(prankshell_main() == 0, "the dialogue failed");
    must(said_farewell, "the dialogue did not end with the farewell");
    must(prompts == reads, "a prompt was written without a line read after it");

    // Whatever EXIT left unread must still come back whole, up to the end.
    char line[LINE_ROOM];
    for (std::size_t i = 0; !reader.ended(); ++i) {
        must(i <= size, "the reader never reaches the end");
        account_for(line, reader.read_line(line, sizeof line, fill));
    }
    must(reader.read_line(line, sizeof line, fill) == 0, "a line came after the end");
    return 0;
}
