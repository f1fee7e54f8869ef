// Marks the spare capacity of a buffer unreadable for AddressSanitizer, so
// that a read past the end of the input is caught even inside the capacity.
// Compilers without the sanitizer headers (mingw-w64) build no AddressSanitizer
// either; there the marks do nothing, as the header's own do without it.
#pragma once

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif
