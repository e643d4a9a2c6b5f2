// gif_decoder.h -- decodes a GIF87a picture from a byte source straight into the 320x200 screen
#pragma once

#include <cstdint>
#include <string_view>

#include "loaders/byte_source.h"

struct Machine;

// How a picture ended: drawn (damaged image data included), or rejected for one of four
// faults found before the image data.
enum class GifOutcome : uint8_t {
    Drawn,
    NotGif87a,            // the first six bytes are not "GIF87a"
    BadScreenDescriptor,  // the byte after the background index is not 0
    UnknownBlock,         // a block before the image that is neither an image nor an extension
    LocalColourMap,       // the image has a colour map of its own
};

// The line shown for a rejection: "Not a GIF87a file.", "Bad screen descriptor.", "Unknown
// extension type." or "Can't handle local colormaps."; empty for Drawn.
std::string_view rejectionMessage(GifOutcome outcome);

// Reads the header, the global colour map, any extension blocks and the first image's
// descriptor from `source`. A rejection returns at once, with the display, the screen and the
// colour registers as the caller left them. Otherwise: the 320x200 256-colour mode made
// current, the global colour map (when there is one) loaded into the colour registers from
// entry 0 (each byte divided by 4), the whole screen filled with the background index, then
// the first image drawn into screen memory as it decodes. Pixels outside the screen are
// dropped. Damaged image data (a code the table does not hold yet, a minimum code size above
// 11, data that run out) end the drawing quietly; a sub-block cut short by the end of the
// input is decoded at its declared length, its missing bytes zero. Nothing after the image
// data is read.
GifOutcome decodeGifPicture(Machine& pc, ByteSource& source);
