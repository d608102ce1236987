#include "boot_option.h"

#include "efi.h"

namespace {

std::uint32_t little_endian(const std::uint8_t* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

// True if the path, within size bytes, is nodes of at least their header
// each, up to an end node, and none of them a network's or the firmware's
// own volume's.
bool local_path(const std::uint8_t* path, std::size_t size)
{
    std::size_t at = 0;
    while (size - at >= sizeof(efi::DevicePath)) {
        const std::uint8_t type = path[at];
        const std::uint8_t sub_type = path[at + 1];
        const std::size_t length = little_endian(path + at + 2, 2);
        if (length < sizeof(efi::DevicePath) || length > size - at)
            return false;
        if (type == efi::END_DEVICE_PATH)
            return true;
        if (type == efi::MESSAGING_DEVICE_PATH
            && (sub_type == efi::MSG_MAC_ADDR_DP || sub_type == efi::MSG_IPV4_DP
                || sub_type == efi::MSG_IPV6_DP || sub_type == efi::MSG_URI_DP))
            return false;
        if (type == efi::MEDIA_DEVICE_PATH
            && (sub_type == efi::MEDIA_PIWG_FW_FILE_DP || sub_type == efi::MEDIA_PIWG_FW_VOL_DP))
            return false;
        at += length;
    }
    return false;
}

} // namespace

bool starts_a_system(const std::uint8_t* option, std::size_t size)
{
    // Attributes, the paths' length, the description up to its zero, the
    // paths, then optional data of any length.
    if (size < 6)
        return false;
    const std::uint32_t attributes = little_endian(option, 4);
    if (!(attributes & efi::LOAD_OPTION_ACTIVE)
        || attributes & (efi::LOAD_OPTION_HIDDEN | efi::LOAD_OPTION_CATEGORY_APP))
        return false;
    const std::size_t paths = little_endian(option + 4, 2);
    std::size_t at = 6;
    while (size - at >= 2 && (option[at] | option[at + 1]))
        at += 2;
    if (size - at < 2)
        return false;
    at += 2;
    return paths <= size - at && local_path(option + at, paths);
}
