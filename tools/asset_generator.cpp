// asset_generator.cpp -- skyward-assets OUTDIR: writes title.gif, the eight sprite files and
// the icon skyward.png; skyward-assets --icon-source FILE writes the window icon's source;
// skyward-assets --page-icons OUTDIR writes the installed page's icons
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/game_art.h"
#include "tools/gif_encoder.h"
#include "tools/ship_icon.h"

namespace {

// Turns the drawn pictures into files, with the first argument choosing which set. Each set's
// writer asks the art code for a picture, has it encoded and passes it to one of two helpers that
// write the file and report a failure on stderr. Success travels back as a bool and becomes the
// exit code, so a failed file is reported without stopping the others.
struct SpriteFileName {
    const char* name;
    int16_t heading;
};

// The names are fixed strings, not derived from the headings. Heading 30 has no file here; the
// title picture uses it.
constexpr SpriteFileName spriteFiles[] = {
    {"Ship.put", 90},    {"Shipld.put", 45},  {"ShipLB.put", 60},  {"ShipLA.put", 75},
    {"ShipRA.put", 105}, {"ShipRB.put", 120}, {"ShipRC.put", 135}, {"ShipRD.put", 150},
};

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, so a full disk may show only here; the stream is
    // therefore tested after the close.
    out.close();
    if (!out)
        std::fprintf(stderr, "skyward-assets: cannot write %s\n", path.c_str());
    return bool(out);
}

bool writeIcon(const RgbaImage& icon, const std::filesystem::path& path) {
    const Status written = writeRgbaPng(icon, path.string());
    if (!written)
        std::fprintf(stderr, "skyward-assets: cannot write %s\n", written.error().c_str());
    return written.ok();
}

bool writeIconSource(const std::filesystem::path& path) {
    const std::string text = windowIconSource(shipIcon());
    return writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// icon-SIZE.png on a transparent ground for the browsers' "any" purpose, icon-maskable-SIZE.png
// for theirs that cut icons to a shape, apple-touch-icon.png for phones' home screens.
bool writePageIcons(const std::filesystem::path& folder) {
    bool written = true;
    for (const int size : pageIconSizes) {
        const std::string name = std::to_string(size) + ".png";
        // The call stands left of `&& written`, so it runs even after an earlier failure; the
        // other way round, one bad file would skip the rest.
        written = writeIcon(shipIcon(size), folder / ("icon-" + name)) && written;
        written = writeIcon(maskableShipIcon(size), folder / ("icon-maskable-" + name)) && written;
    }
    return writeIcon(maskableShipIcon(touchIconSize), folder / "apple-touch-icon.png") && written;
}

bool writeDataFiles(const std::filesystem::path& folder) {
    bool written = writeFile(folder / "title.gif", encodeGif(titlePicture()));
    for (const SpriteFileName& file : spriteFiles) {
        written = writeFile(folder / file.name, putFileBytes(renderShip(file.heading))) && written;
    }
    return writeIcon(shipIcon(), folder / "skyward.png") && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--icon-source")
        return writeIconSource(argv[2]) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--page-icons")
        return writePageIcons(argv[2]) ? 0 : 1;
    // Wrong usage exits with 2, which sets it apart from the 1 of a failed write.
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: skyward-assets OUTDIR | skyward-assets --icon-source FILE | "
                     "skyward-assets --page-icons OUTDIR\n");
        return 2;
    }
    return writeDataFiles(argv[1]) ? 0 : 1;
}
