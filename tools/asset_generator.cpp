// asset_generator.cpp -- skyward-assets OUTDIR: writes title.gif and the eight sprite files
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/game_art.h"
#include "tools/gif_encoder.h"

namespace {

struct SpriteFileName {
    const char* name;
    int16_t heading;
};

constexpr SpriteFileName spriteFiles[] = {
    {"Ship.put", 90},    {"Shipld.put", 45},  {"ShipLB.put", 60},  {"ShipLA.put", 75},
    {"ShipRA.put", 105}, {"ShipRB.put", 120}, {"ShipRC.put", 135}, {"ShipRD.put", 150},
};

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        std::fprintf(stderr, "skyward-assets: cannot write %s\n", path.c_str());
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skyward-assets OUTDIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    bool written = writeFile(folder / "title.gif", encodeGif(titlePicture()));
    for (const SpriteFileName& file : spriteFiles) {
        written = writeFile(folder / file.name, putFileBytes(renderShip(file.heading))) && written;
    }
    return written ? 0 : 1;
}
