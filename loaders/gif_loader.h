// gif_loader.h -- shows the first image of a GIF87a picture file straight in video memory
#pragma once

#include <string>

struct Machine;

// Loads `fileName` (".gif" added when the name has no "." at all; an empty name asks for one
// with the prompt "GIF file? ") into the 320x200 256-colour screen as decodeGifPicture
// (gif_decoder.h) draws it: the mode made current, the global colour map (when there is one)
// loaded into the colour registers from entry 0, the whole screen filled with the background
// index, then the first image drawn as it decodes. Pixels outside the screen are dropped; the
// rest of the screen keeps the background. The file is closed when the call returns.
//
// The file is looked for in the current directory, else in the machine's data folder (see
// dataFilePath). The picture file is only read, never created. A file that is not GIF87a,
// has a bad screen descriptor, an unknown block before the image or a local colour map ends
// the program with status 1 after one of "Not a GIF87a file.", "Bad screen descriptor.",
// "Unknown extension type.", "Can't handle local colormaps." printed on its own line at the
// text cursor (and on standard output, as the program's end takes the screen away); the
// screen and the colour registers are then as the caller left them. An empty answer to the
// prompt ends the program with status 0. Damaged image data (a code the table does not hold
// yet, a minimum code size above 11, data that run out) end the drawing quietly and the call
// returns.
void loadGifPicture(Machine& pc, const std::string& fileName);
