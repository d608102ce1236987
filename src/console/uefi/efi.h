// The little of the firmware's interface that the program uses, declared
// here as the firmware lays it out for x86_64 (its calls are the Microsoft
// x64 convention, this target's own). Tables are declared up to the last
// entry used, earlier entries that are not used as placeholders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace efi {

using Status = std::uint64_t;
using Handle = void*;
using Event = void*;
using Boolean = std::uint8_t;

constexpr Status error_bit = std::uint64_t{1} << 63;
constexpr Status SUCCESS = 0;
constexpr Status NOT_READY = error_bit | 6;
constexpr Status ABORTED = error_bit | 21;

struct TableHeader {
    std::uint64_t signature;
    std::uint32_t revision;
    std::uint32_t header_size;
    std::uint32_t crc32;
    std::uint32_t reserved;
};

struct InputKey {
    std::uint16_t scan_code;
    char16_t unicode_char;
};

struct SimpleTextInput {
    Status (*reset)(SimpleTextInput* self, Boolean extended_verification);
    Status (*read_key_stroke)(SimpleTextInput* self, InputKey* key);
    Event wait_for_key;
};

struct SimpleTextOutputMode {
    std::int32_t max_mode;
    std::int32_t mode;
    std::int32_t attribute;
    std::int32_t cursor_column;
    std::int32_t cursor_row;
    Boolean cursor_visible;
};

struct SimpleTextOutput {
    Status (*reset)(SimpleTextOutput* self, Boolean extended_verification);
    Status (*output_string)(SimpleTextOutput* self, const char16_t* text);
    Status (*test_string)(SimpleTextOutput* self, const char16_t* text);
    Status (*query_mode)(SimpleTextOutput* self, std::uint64_t mode, std::uint64_t* columns,
                         std::uint64_t* rows);
    Status (*set_mode)(SimpleTextOutput* self, std::uint64_t mode);
    Status (*set_attribute)(SimpleTextOutput* self, std::uint64_t attribute);
    Status (*clear_screen)(SimpleTextOutput* self);
    Status (*set_cursor_position)(SimpleTextOutput* self, std::uint64_t column, std::uint64_t row);
    Status (*enable_cursor)(SimpleTextOutput* self, Boolean visible);
    SimpleTextOutputMode* mode;
};

// An event that is signalled when its timer runs out, and nothing else.
constexpr std::uint32_t EVT_TIMER = 0x80000000;
constexpr std::uint64_t TPL_APPLICATION = 4;

enum TimerDelay : std::uint32_t { TimerCancel, TimerPeriodic, TimerRelative };

struct BootServices {
    TableHeader header;
    // From RaiseTPL to FreePool.
    void* unused_1[7];
    Status (*create_event)(std::uint32_t type, std::uint64_t notify_tpl, void* notify_function,
                           void* notify_context, Event* event);
    // The trigger time in units of 100 ns.
    Status (*set_timer)(Event event, TimerDelay type, std::uint64_t trigger_time);
    Status (*wait_for_event)(std::uint64_t count, Event* events, std::uint64_t* index);
    // SignalEvent and CloseEvent.
    void* unused_2[2];
    // SUCCESS, and the event no longer signalled, if it was; else NOT_READY.
    Status (*check_event)(Event event);
    // From InstallProtocolInterface to Stall.
    void* unused_3[16];
    Status (*set_watchdog_timer)(std::uint64_t timeout, std::uint64_t code, std::uint64_t size,
                                 const char16_t* data);
};

struct SystemTable {
    TableHeader header;
    const char16_t* firmware_vendor;
    std::uint32_t firmware_revision;
    Handle console_in_handle;
    SimpleTextInput* con_in;
    Handle console_out_handle;
    SimpleTextOutput* con_out;
    Handle standard_error_handle;
    SimpleTextOutput* std_err;
    void* runtime_services;
    BootServices* boot_services;
};

// Offsets as the firmware's interface fixes them.
static_assert(offsetof(BootServices, create_event) == 0x50);
static_assert(offsetof(BootServices, set_timer) == 0x58);
static_assert(offsetof(BootServices, wait_for_event) == 0x60);
static_assert(offsetof(BootServices, check_event) == 0x78);
static_assert(offsetof(BootServices, set_watchdog_timer) == 0x100);
static_assert(offsetof(SystemTable, con_in) == 0x30);
static_assert(offsetof(SystemTable, con_out) == 0x40);
static_assert(offsetof(SystemTable, std_err) == 0x50);
static_assert(offsetof(SystemTable, boot_services) == 0x60);
static_assert(offsetof(SimpleTextOutput, mode) == 0x48);

// The table the entry point was given, for the console.
extern SystemTable* system;

} // namespace efi

// Gets the firmware's console ready for the program: called by the entry
// point before main.
void uefi_console_start();
