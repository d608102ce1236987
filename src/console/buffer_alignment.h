// How far the console's two buffers are aligned: to a page where memory has
// pages, so that each buffer keeps to one. The build gives 1 for DOS, whose
// segment has none, and where alignment would only be padding.
#pragma once

#ifndef PRANKSHELL_BUFFER_ALIGNMENT
#define PRANKSHELL_BUFFER_ALIGNMENT 4096
#endif
