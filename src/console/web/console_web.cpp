// The console in a web page: the page's script draws the screen and turns
// the browser's keys and pastes into the line editor's keys; the editing is
// DOS's, here. Waiting for keys leaves the page free, through Asyncify.
#include "console.h"

#include <emscripten.h>


#include "line_editor.h"
#include "platform.h"

// Module.page is the page's own script (page.js, beside this file).
EM_JS(void, page_write, (const char* bytes, std::size_t size), {
    Module.page.write(HEAPU8.subarray(bytes, bytes + size));
});

EM_JS(void, page_clear, (), { Module.page.clear(); });

EM_JS(void, page_ended, (), { Module.page.ended(); });

EM_JS(void, page_error, (const char* line, std::size_t size), {
    console.error(UTF8ToString(line, size));
});

// The editor's screen, and its keys: the next one waiting, or -1 when there
// is none or the page's turn has come in a long run of them; then the wait.
EM_JS(void, page_put, (unsigned char c), { Module.page.put(c); });
EM_JS(void, page_newline, (), { Module.page.newline(); });
EM_JS(void, page_erase, (std::size_t n), { Module.page.erase(n); });
EM_JS(std::size_t, page_column, (), { return Module.page.column(); });
EM_JS(void, page_refused, (), { Module.page.refused(); });
EM_JS(int, page_key, (), { return Module.page.key(); });
EM_ASYNC_JS(void, page_wait, (), { await Module.page.wait(); });

namespace {

const EchoScreen screen{page_put, page_newline, page_erase, page_column, page_refused};
// A typed line is cut off at 4,095 characters, as a terminal's line
// discipline cuts it.
LineEditor editor(screen, LineEditor::max_limit);

} // namespace

namespace platform {

bool is_screen()
{
    return true;
}

bool write_output(const char* bytes, std::size_t size)
{
    // The page takes whatever it is given.
    page_write(bytes, size);
    return true;
}

std::size_t read_input(unsigned char* block, std::size_t size)
{
    // One typed line at a time, or a piece of one; the input never ends
    // here: only a typed Ctrl-Z ends it.
    while (!editor.has_line_left()) {
        const int k = page_key();
        if (k < 0)
            page_wait();
        else
            editor.take(static_cast<Key>(k));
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
    page_clear();
}
