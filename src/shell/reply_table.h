// Every command the prompt knows besides EXIT, in the order it is tried, and
// what it answers.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "command_key.h"

namespace prank {

enum class ReplyKind {
    Fixed,          // write the one text
    ClearThenFixed, // clear the screen, then write the one text
    FiveWay,        // write one of five texts, as the picker draws
    Silent,         // write nothing
};

// One string or a whole array of them, so that a row can have one key or
// several, and no text, one or five.
struct Strings {
    const std::string_view* many = nullptr;
    std::string_view one;
    std::size_t count = 0;

    constexpr Strings() = default;
    template <std::size_t N>
    constexpr Strings(const char (&text)[N]) : one(text, N - 1), count(1) {}
    template <std::size_t N>
    constexpr Strings(const std::string_view (&list)[N]) : many(list), count(N) {}

    constexpr const std::string_view* begin() const { return many ? many : &one; }
    constexpr const std::string_view* end() const { return begin() + count; }
    constexpr std::size_t size() const { return count; }
    constexpr std::string_view operator[](std::size_t i) const { return begin()[i]; }
};

struct ReplyEntry {
    Strings keys;
    ReplyKind kind;
    Strings texts;
};

// The five texts of each five-way row, numbered 0 to 4 as the picker draws.

inline constexpr std::string_view win_texts[] = {
    "I don't do windows...",
    "Nope - looks like you lost.",
    "bad command or file name",
    "Off for ANOTHER game of solitaire?",
    "Go and buy a nice MS-DOS book.",
};

inline constexpr std::string_view dir_texts[] = {
    "Oh my, look at all those dirty image files!",
    "You really should clean up your hard drive.",
    "I hope you backed up your hard drive recently.",
    "You don't want to know about that...",
    "No files found",
};

inline constexpr std::string_view help_texts[] = {
    "HELP!!",
    "HELP!!  HELP!!",
    "Dialing 911...",
    "Go ahead, help yourself",
    "no help file found...",
};

inline constexpr std::string_view drive_texts[] = {
    "Hmmm... that does not seem to be working.",
    "Pew!!  What is that smell? Is that drive burning?",
    "Invalid drive specification",
    "Something is jammed in there...",
    "Your floppy is being used as a frisbe!",
};

inline constexpr std::string_view mem_texts[] = {
    "Ummm - I forgot what that means",
    "Out of memory",
    "MEM is a dirty word in some countries!",
    "Good luck",
    "Short-term MEM is the first to go!",
};

inline constexpr std::string_view path_texts[] = {
    "Follow the yellow brick road",
    "You are on the rocky road",
    "What am I, a Boy Scout?",
    "Path=C:\\",
    "No path set",
};

inline constexpr std::string_view graphics_texts[] = {
    "Yea, I can be VERY graphic!",
    "I can only see a few dirty graphics files",
    "I'm not in the mood, thanks",
    "Graphics are just too cool!",
    "Wouldn't it be nice to have graphics?",
};

inline constexpr std::string_view time_texts[] = {
    "It has not been kind to you, has it?",
    "It just flies, doesn't it?",
    "It's either 6:30, or Mickey has a .....",
    "What are you, a stopwatch?",
    "Sorry, I don't carry a watch",
};

inline constexpr std::string_view doskey_texts[] = {
    "Are you locked out?",
    "What's a doskey?",
    "A lockup, eh?",
    "We don't need any stinking doskeys!",
    "Yea, I ski.",
};

inline constexpr std::string_view tree_texts[] = {
    "Make like one and leave!",
    "Your barking up the wrong one!",
    "...Four, five, six, seven...",
    "No thanks, I just ate one",
    "Sorry, you just can't branch out",
};

inline constexpr std::string_view date_texts[] = {
    "Fresh!!",
    "Ick!  I hate the taste of them!",
    "OK - meet me behind the bleachers!",
    "Sorry - I'm doing my hair all night",
    "Yea, you are dated...",
};

inline constexpr std::string_view dosshell_texts[] = {
    "Can you hear the ocean with it?",
    "Is a dos like a turtle?",
    "I just can't seem to open that...",
    "You might think it is a little like dos hell",
    "You found the password!!         NOT!",
};

inline constexpr std::string_view chkdsk_texts[] = {
    "Hmmm - it looks kinda crappy...",
    "OK - I put a check on it",
    "What does that mean, chunk disk?  Well, if you say so...",
    "It is chunked",
    "WOW!  It lookes like it just came out of an oven!",
};

inline constexpr std::string_view ver_texts[] = {
    "From the ice ages, I think",
    "HA!! Almost as old as you!!!",
    "Ver. 1.00",
    "This version might be able to run Pong",
    "Not a very good one",
};

// Keys of the rows that have more than one.
inline constexpr std::string_view blank_keys[] = {" ", "  ", "   ", "    ", "     ", "      "};
inline constexpr std::string_view mem_keys[] = {"MEM", "MEM/C"};

inline constexpr ReplyEntry reply_table[] = {
    // keys        kind                        texts
    {"CLS",        ReplyKind::ClearThenFixed,  "Better?"},
    {"FUCK YOU",   ReplyKind::Fixed,           "No thanks, I'm trying to cut down..."},
    {"SHIT",       ReplyKind::Fixed,           "Is it good shit?"},
    {"FUCK",       ReplyKind::Fixed,           "I'm all dried up..."},
    {"CRAP",       ReplyKind::Fixed,           "Oh my!!"},
    {"WHOAMI",     ReplyKind::Fixed,           "Quendrix 1996"},
    {"WIN",        ReplyKind::FiveWay,         win_texts},
    {"DIR",        ReplyKind::FiveWay,         dir_texts},
    {"HELP",       ReplyKind::FiveWay,         help_texts},
    {blank_keys,   ReplyKind::Silent,          {}},
    {"A:",         ReplyKind::FiveWay,         drive_texts},
    {"B:",         ReplyKind::FiveWay,         drive_texts},
    {mem_keys,     ReplyKind::FiveWay,         mem_texts},
    {"PATH",       ReplyKind::FiveWay,         path_texts},
    {"GRAPHICS",   ReplyKind::FiveWay,         graphics_texts},
    {"TIME",       ReplyKind::FiveWay,         time_texts},
    {"DOSKEY",     ReplyKind::FiveWay,         doskey_texts},
    {"TREE",       ReplyKind::FiveWay,         tree_texts},
    {"DATE",       ReplyKind::FiveWay,         date_texts},
    {"DOSSHELL",   ReplyKind::FiveWay,         dosshell_texts},
    {"CHKDSK",     ReplyKind::FiveWay,         chkdsk_texts},
    {"VER",        ReplyKind::FiveWay,         ver_texts},
};

// Walks the whole table with the command key; every row whose key it is
// writes its reply and sets bad.
void walk_reply_table(std::string_view key);

namespace check {

constexpr std::size_t texts_for(ReplyKind kind)
{
    switch (kind) {
    case ReplyKind::FiveWay: return 5;
    case ReplyKind::Silent: return 0;
    default: return 1;
    }
}

constexpr bool texts_fit_kinds()
{
    for (const ReplyEntry& row : reply_table)
        if (row.texts.size() != texts_for(row.kind))
            return false;
    return true;
}

// A key that the command key can never produce would be dead: it must be
// non-empty, shorter than KEY_LIMIT and free of lower-case letters.
constexpr bool can_be_typed(std::string_view key)
{
    if (key.empty() || key.size() >= KEY_LIMIT)
        return false;
    for (char c : key)
        if (c >= 'a' && c <= 'z')
            return false;
    return true;
}

// Keys are distinct, so that one line takes at most one row and one draw;
// EXIT is the driver's, never a row's.
constexpr bool keys_are_sound()
{
    constexpr std::size_t rows = std::size(reply_table);
    for (std::size_t r = 0; r < rows; ++r) {
        const Strings& keys = reply_table[r].keys;
        if (keys.size() == 0)
            return false;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!can_be_typed(keys[k]) || keys[k] == "EXIT")
                return false;
            for (std::size_t r2 = r; r2 < rows; ++r2)
                for (std::size_t k2 = (r2 == r ? k + 1 : 0); k2 < reply_table[r2].keys.size(); ++k2)
                    if (reply_table[r2].keys[k2] == keys[k])
                        return false;
        }
    }
    return true;
}

static_assert(texts_fit_kinds(), "a row has the wrong number of texts for its kind");
static_assert(keys_are_sound(), "a key is repeated, reserved or can never be typed");

} // namespace check

} // namespace prank
