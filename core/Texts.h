// Texts by id: user-facing texts of the engine come from the text catalogue
// (plat::findText: the language catalogue, else the built-in German texts),
// with the product title put in for "%v".
//
// LoadTextById returns a buffer of the calling thread: the text stays valid
// until the next LoadTextById on the same thread, so the playback and
// disk-cache threads never overwrite a text the main thread is using, and no
// two threads ever write one buffer. Texts are cut to fit their buffers at a
// UTF-8 character boundary. Any thread; the lookup allocates, so the
// playback thread fetches its texts outside its time-critical work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

constexpr size_t kTextBufferSize = 2048;         // including the terminator
constexpr size_t kProductTitleBufferSize = 100;  // including the terminator
constexpr uint32_t kProductTitleTextId = 179;
constexpr uint32_t kAppTitleTextId = 57344;

// The text of string `id` with the first "%v" replaced by the product title.
// `fallback` when id is 0 or the string does not exist (the buffer is then
// emptied); with a null fallback the empty buffer.
const char* LoadTextById(uint32_t id, const char* fallback = nullptr);

// String 179, the product title with its edition; loaded on first use and
// kept.
const char* GetProductTitleText();

// The application title: LoadTextById(57344), in the calling thread's buffer.
const char* GetAppTitleText();

// The text of a dialog control with the product title put in: for the first
// "%v", or when there is none, for the first occurrence of the product word
// "Corvadyne"; cut to 2048 bytes with the terminator. The dialog code sets
// the result back into the control.
std::string WithProductTitle(std::string_view text);

// Copies at most `size` - 1 bytes of `text` into `out` and terminates it,
// cutting before an incomplete UTF-8 sequence. Answers the bytes copied.
size_t CopyTextCut(char* out, size_t size, std::string_view text);

// A catalogue text with its printf-style slots (%s, %c, %d, %ld, %lld ...,
// with any flags and width) filled by `args` in order, each already written
// as text; "%%" gives "%". The text never acts as a format string, so a
// catalogue entry whose slots do not match its caller cannot read past the
// arguments: surplus slots stay as written, surplus arguments are dropped.
std::string FormatTextArgs(std::string_view text, std::initializer_list<std::string_view> args);
