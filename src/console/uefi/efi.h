// The little of the firmware's interface that the program uses, declared
// here as the firmware lays it out for each of its architectures: its calls
// are each target's own convention (Microsoft's x64, AAPCS64, cdecl on
// IA32), its UINTN as wide as a pointer. Tables are declared up to the last
// entry used, earlier entries that are not used as placeholders.
#pragma once

#include <cstddef>
#include <cstdint>

namespace efi {

// The firmware's UINTN.
using Uintn = std::uintptr_t;
using Status = Uintn;
using Handle = void*;
using Event = void*;
using Boolean = std::uint8_t;

constexpr Status error_bit = Status{1} << (sizeof(Status) * 8 - 1);
constexpr Status SUCCESS = 0;
constexpr Status NOT_READY = error_bit | 6;
constexpr Status BUFFER_TOO_SMALL = error_bit | 5;
constexpr Status ABORTED = error_bit | 21;

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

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
    Status (*query_mode)(SimpleTextOutput* self, Uintn mode, Uintn* columns,
                         Uintn* rows);
    Status (*set_mode)(SimpleTextOutput* self, Uintn mode);
    Status (*set_attribute)(SimpleTextOutput* self, Uintn attribute);
    Status (*clear_screen)(SimpleTextOutput* self);
    Status (*set_cursor_position)(SimpleTextOutput* self, Uintn column, Uintn row);
    Status (*enable_cursor)(SimpleTextOutput* self, Boolean visible);
    SimpleTextOutputMode* mode;
};

constexpr Guid SIMPLE_TEXT_OUTPUT_GUID = {
    0x387477C2, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// A device's path, node after node, each as long as its length says, up to
// a node of the type END.
struct DevicePath {
    std::uint8_t type;
    std::uint8_t sub_type;
    std::uint8_t length[2];
};

constexpr std::uint8_t MESSAGING_DEVICE_PATH = 3;
constexpr std::uint8_t MSG_UART_DP = 14;
constexpr std::uint8_t END_DEVICE_PATH = 0x7F;
// The nodes of a path through a network: a NIC's address, then the
// protocol the file comes by.
constexpr std::uint8_t MSG_MAC_ADDR_DP = 11;
constexpr std::uint8_t MSG_IPV4_DP = 12;
constexpr std::uint8_t MSG_IPV6_DP = 13;
constexpr std::uint8_t MSG_URI_DP = 24;
// A file in the firmware's own volume (its shell, its menus), or the volume.
constexpr std::uint8_t MEDIA_DEVICE_PATH = 4;
constexpr std::uint8_t MEDIA_PIWG_FW_FILE_DP = 6;
constexpr std::uint8_t MEDIA_PIWG_FW_VOL_DP = 7;

constexpr Guid DEVICE_PATH_GUID = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct GraphicsOutputModeInformation {
    std::uint32_t version;
    std::uint32_t horizontal_resolution;
    std::uint32_t vertical_resolution;
    std::uint32_t pixel_format;
    std::uint32_t pixel_mask[4];
    std::uint32_t pixels_per_scan_line;
};

struct GraphicsOutputMode {
    std::uint32_t max_mode;
    std::uint32_t mode;
    GraphicsOutputModeInformation* info;
    Uintn size_of_info;
    std::uint64_t frame_buffer_base;
    Uintn frame_buffer_size;
};

// A pixel as Blt takes it, whatever the display's own format.
struct BltPixel {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t reserved;
};

enum BltOperation : std::uint32_t {
    // The rectangle in the one pixel's colour.
    BltVideoFill,
    BltVideoToBltBuffer,
    // The buffer's pixels, row after row, into the rectangle.
    BltBufferToVideo,
    // One rectangle of the display copied to another place on it.
    BltVideoToVideo,
};

struct GraphicsOutput {
    // QueryMode and SetMode.
    void* unused[2];
    // delta: the bytes of a row of the buffer; 0 if it is width pixels.
    Status (*blt)(GraphicsOutput* self, BltPixel* buffer, BltOperation operation,
                  Uintn source_x, Uintn source_y, Uintn x, Uintn y, Uintn width,
                  Uintn height, Uintn delta);
    GraphicsOutputMode* mode;
};

constexpr Guid GRAPHICS_OUTPUT_GUID = {
    0x9042A9DE, 0x23DC, 0x4A38, {0x96, 0xFB, 0x7A, 0xDE, 0xD0, 0x80, 0x51, 0x6A}};

// The boot manager's variables: BootOrder, BootCurrent, BootNext, Boot####.
constexpr Guid GLOBAL_VARIABLE_GUID = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr std::uint32_t VARIABLE_NON_VOLATILE = 1;
constexpr std::uint32_t VARIABLE_BOOTSERVICE_ACCESS = 2;
constexpr std::uint32_t VARIABLE_RUNTIME_ACCESS = 4;

// A Boot#### variable's attributes: in use; not shown in menus; an
// application (the firmware's own menu, a shell) rather than a system.
constexpr std::uint32_t LOAD_OPTION_ACTIVE = 0x1;
constexpr std::uint32_t LOAD_OPTION_HIDDEN = 0x8;
constexpr std::uint32_t LOAD_OPTION_CATEGORY_APP = 0x100;

enum ResetType : std::uint32_t { ResetCold, ResetWarm };

struct RuntimeServices {
    TableHeader header;
    // From GetTime to ConvertPointer.
    void* unused_1[6];
    // size: the buffer's bytes, and then the variable's.
    Status (*get_variable)(const char16_t* name, const Guid* vendor, std::uint32_t* attributes,
                           Uintn* size, void* data);
    // GetNextVariableName.
    void* unused_2;
    Status (*set_variable)(const char16_t* name, const Guid* vendor, std::uint32_t attributes,
                           Uintn size, const void* data);
    // GetNextHighMonotonicCount.
    void* unused_3;
    void (*reset_system)(ResetType type, Status status, Uintn size, const void* data);
};

// An event that is signalled when its timer runs out, and nothing else.
constexpr std::uint32_t EVT_TIMER = 0x80000000;
constexpr Uintn TPL_APPLICATION = 4;

enum TimerDelay : std::uint32_t { TimerCancel, TimerPeriodic, TimerRelative };

// LocateHandle's search: every handle that has the protocol.
constexpr std::uint32_t BY_PROTOCOL = 2;

// The pool's memory for data that an application loaded uses.
enum MemoryType : std::uint32_t { EfiLoaderData = 2 };

struct BootServices {
    TableHeader header;
    // From RaiseTPL to GetMemoryMap.
    void* unused_0[5];
    Status (*allocate_pool)(MemoryType type, Uintn size, void** buffer);
    Status (*free_pool)(void* buffer);
    Status (*create_event)(std::uint32_t type, Uintn notify_tpl, void* notify_function,
                           void* notify_context, Event* event);
    // The trigger time in units of 100 ns.
    Status (*set_timer)(Event event, TimerDelay type, std::uint64_t trigger_time);
    Status (*wait_for_event)(Uintn count, Event* events, Uintn* index);
    // SignalEvent.
    void* unused_2;
    Status (*close_event)(Event event);
    // SUCCESS, and the event no longer signalled, if it was; else NOT_READY.
    Status (*check_event)(Event event);
    // From InstallProtocolInterface to UninstallProtocolInterface.
    void* unused_3[3];
    Status (*handle_protocol)(Handle handle, const Guid* protocol, void** interface);
    // Reserved, RegisterProtocolNotify.
    void* unused_4[2];
    // size: the buffer's bytes, and then the handles' that were found.
    Status (*locate_handle)(std::uint32_t search_type, const Guid* protocol, void* search_key,
                            Uintn* size, Handle* buffer);
    // From LocateDevicePath to Stall.
    void* unused_5[9];
    Status (*set_watchdog_timer)(Uintn timeout, std::uint64_t code, Uintn size,
                                 const char16_t* data);
    // From ConnectController to LocateHandleBuffer.
    void* unused_6[7];
    Status (*locate_protocol)(const Guid* protocol, void* registration, void** interface);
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
    RuntimeServices* runtime_services;
    BootServices* boot_services;
};

// Offsets as the firmware's interface fixes them, with 64-bit pointers and
// with 32-bit ones.
constexpr std::size_t at(std::size_t of_64, std::size_t of_32)
{
    return sizeof(void*) == 8 ? of_64 : of_32;
}
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
static_assert(sizeof(Uintn) == sizeof(void*));
static_assert(offsetof(BootServices, allocate_pool) == at(0x40, 0x2C));
static_assert(offsetof(BootServices, free_pool) == at(0x48, 0x30));
static_assert(offsetof(BootServices, create_event) == at(0x50, 0x34));
static_assert(offsetof(BootServices, set_timer) == at(0x58, 0x38));
static_assert(offsetof(BootServices, wait_for_event) == at(0x60, 0x3C));
static_assert(offsetof(BootServices, close_event) == at(0x70, 0x44));
static_assert(offsetof(BootServices, check_event) == at(0x78, 0x48));
static_assert(offsetof(BootServices, handle_protocol) == at(0x98, 0x58));
static_assert(offsetof(BootServices, locate_handle) == at(0xB0, 0x64));
static_assert(offsetof(BootServices, set_watchdog_timer) == at(0x100, 0x8C));
static_assert(offsetof(BootServices, locate_protocol) == at(0x140, 0xAC));
static_assert(offsetof(GraphicsOutput, mode) == at(0x18, 0x0C));
static_assert(offsetof(GraphicsOutputModeInformation, pixels_per_scan_line) == 0x20);
static_assert(offsetof(GraphicsOutputMode, frame_buffer_base) == at(0x18, 0x10));
static_assert(offsetof(GraphicsOutputMode, frame_buffer_size) == at(0x20, 0x18));
static_assert(offsetof(RuntimeServices, get_variable) == at(0x48, 0x30));
static_assert(offsetof(RuntimeServices, set_variable) == at(0x58, 0x38));
static_assert(offsetof(RuntimeServices, reset_system) == at(0x68, 0x40));
static_assert(offsetof(SystemTable, con_in) == at(0x30, 0x24));
static_assert(offsetof(SystemTable, con_out) == at(0x40, 0x2C));
static_assert(offsetof(SystemTable, std_err) == at(0x50, 0x34));
static_assert(offsetof(SystemTable, boot_services) == at(0x60, 0x3C));
static_assert(offsetof(SimpleTextOutput, mode) == at(0x48, 0x24));

// The table the entry point was given, for the console.
extern SystemTable* system;

// size bytes of the firmware's own pool, its memory and not a heap of the
// program's, handed back when this goes; none for 0, or if it has none.
class Pool {
public:
    explicit Pool(Uintn size)
    {
        if (size == 0 || system->boot_services->allocate_pool(EfiLoaderData, size, &bytes_)
                             != SUCCESS)
            bytes_ = nullptr;
    }
    ~Pool()
    {
        if (bytes_)
            system->boot_services->free_pool(bytes_);
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void* bytes() const { return bytes_; }

private:
    void* bytes_ = nullptr;
};

} // namespace efi

// Gets the firmware's console ready for the program: called by the entry
// point before main.
void uefi_console_start();
// Leaves the firmware's screens as they were found, and the events closed:
// called by the entry point after main.
void uefi_console_end();
