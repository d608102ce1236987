// The console in a web page: the page's script draws the screen and edits
// the typed lines; this side only hands bytes over. Reading waits for the
// page without blocking it, through Asyncify.
#include "console.h"

#include <emscripten.h>

#include "platform.h"

// Module.page is the page's own script (src/web/page.js).
EM_JS(void, page_write, (const char* bytes, std::size_t size), {
    Module.page.write(HEAPU8.subarray(bytes, bytes + size));
});

EM_JS(void, page_clear, (), { Module.page.clear(); });

// The memory never grows, so the view stays good while the page waits.
EM_ASYNC_JS(std::size_t, page_read, (unsigned char* block, std::size_t size), {
    return await Module.page.read(HEAPU8.subarray(block, block + size));
});

EM_JS(void, page_ended, (), { Module.page.ended(); });

EM_JS(void, page_error, (const char* line, std::size_t size), {
    console.error(UTF8ToString(line, size));
});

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
    // The page gives one typed line at a time, or a piece of one, and never
    // ends the input itself: only a typed Ctrl-Z does.
    return page_read(block, size);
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
