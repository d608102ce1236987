// The console in a web page: the PC's text screen (text_screen.h) and DOS's
// line editing are here, as on a bare PC; the page's script (page/, beside
// this file) draws the rows that changed, rings the bell, and turns the
// browser's keys and pastes into the line editor's keys. Waiting for keys
// leaves the page free, through Asyncify.
#include "console.h"

#include <emscripten.h>

#include "line_editor.h"
#include "platform.h"
#include "text_screen.h"

// The page's calls, on Module.page (page/script.js gives them).

// The screen's drawing. page_scroll: the picture up by rows. page_cells:
// count characters of a row from column on, code page 437 bytes, which the
// page copies. page_drawn: after each write, what it changed has been given,
// and the cursor stands at row, column. The page draws it all in its next
// animation frame.
EM_JS(void, page_scroll, (std::size_t rows), { Module.page.scroll(rows); });
EM_JS(void, page_cells, (std::size_t row, std::size_t column, const unsigned char* bytes,
                         std::size_t count),
      { Module.page.cells(row, column, HEAPU8.subarray(bytes, bytes + count)); });
EM_JS(void, page_drawn, (std::size_t row, std::size_t column), {
    Module.page.drawn(row, column);
});

// The PC speaker: a bell written; and the editor's, for a key past the
// line's limit, which the page leaves silent for pasted keys.
EM_JS(void, page_bell, (), { Module.page.bell(); });
EM_JS(void, page_refused, (), { Module.page.refused(); });

// The keys, typed and pasted. page_key() gives the next one, as the line
// editor takes it (a Key: 1 to 1FFh), or one of these:
//   no_key: none is waiting. page_wait() returns once one is.
//   turn_over: a long run of keys, as of a paste, has had its slice of the
//     page's time. page_turn() returns after the page's next turn, in which
//     it draws and takes events, and the keys go on.
// Both waits are told where the cursor stands, as page_drawn is: what was
// echoed since the last write is given just before them.
constexpr int no_key = -1;
constexpr int turn_over = -2;
EM_JS(int, page_key, (), { return Module.page.key(); });
EM_ASYNC_JS(void, page_wait, (std::size_t row, std::size_t column), {
    await Module.page.wait(row, column);
});
EM_ASYNC_JS(void, page_turn, (std::size_t row, std::size_t column), {
    await Module.page.turn(row, column);
});

// The end: the page takes no more keys.
EM_JS(void, page_ended, (), { Module.page.ended(); });

EM_JS(void, page_error, (const char* line, std::size_t size), {
    console.error(UTF8ToString(line, size));
});

// While the program waits, Asyncify keeps its stack in a block it asks
// malloc for at each wait and frees when the program goes on: one at a
// time, so that one static block is the whole allocator. Three words of
// header, then ASYNCIFY_STACK_SIZE bytes (CMakeLists.txt).
extern "C" void* malloc(std::size_t size)
{
    alignas(16) static unsigned char block[12 + 4096];
    return size <= sizeof block ? block : nullptr;
}

extern "C" void free(void*) {}

namespace {

// The page's screen is the PC's 80 by 25, as TextScreen starts. Its cells
// are drawn only once written, so they need no start().
TextScreen screen;
// A typed line is cut off at 4,095 characters, as a terminal's line
// discipline cuts it.
LineEditor editor(screen, page_refused, LineEditor::max_limit);

void cells(std::size_t row, std::size_t column, std::size_t count)
{
    unsigned char bytes[TextScreen::max_columns];
    for (std::size_t i = 0; i < count; i++)
        bytes[i] = screen.cell(row, column + i).character;
    page_cells(row, column, bytes, count);
}

constexpr TextScreen::Display display = {page_scroll, cells};

} // namespace

namespace platform {

bool is_screen()
{
    return true;
}

bool write_output(const char* bytes, std::size_t size)
{
    screen.write(bytes, size, page_bell);
    screen.draw(display);
    page_drawn(screen.row(), screen.shown_column());
    return true;
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    // One typed line at a time, or a piece of one; the input never ends
    // here: only a typed Ctrl-Z ends it.
    while (!editor.has_line_left()) {
        const int k = page_key();
        if (k >= 0) {
            editor.take(static_cast<Key>(k));
            continue;
        }
        screen.draw(display);
        if (k == no_key)
            page_wait(screen.row(), screen.shown_column());
        else if (k == turn_over)
            page_turn(screen.row(), screen.shown_column());
    }
    return editor.hand_out(block, size);
}

std::size_t error_text(Error, char*, std::size_t)
{
    return 0;
}

void write_error_line(char* line, std::size_t size)
{
    page_error(line, size);
}

void finish()
{
    // What is typed after the end would only pile up.
    page_ended();
}

} // namespace platform

void platform::clear_screen()
{
    // Drawn with what is written next, or before the next wait.
    screen.clear(screen.colours());
}
