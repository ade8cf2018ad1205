// The picture loading and saving commands; the catalogue's rows point at them.
#pragma once

#include "script/machine.h"

namespace graphics::cmd {

// window, key, placement, x, y, palette mode, variable, file: a BMP (8-bit palette loader)
// or packed 256-colour picture into an 8-bit window; not presented.
script::Flow _load_pic256();
// window, key, placement, x, y, palette mode, variable, palette offset, file: a packed
// 16-colour picture; not presented.
script::Flow _load_pic16();
// As _load_pic256 with a palette offset before the file.
script::Flow _load_pic256_ofs();
// window, key, placement, x, y, file [, 4 variables x y w h [, channel mask]]: a .pt1, BMP
// or plug-in picture into a 24-bit window, then presented.
script::Flow loadgrph();
// Copy library 35: window, key, placement, x, y, file [, 4 variables]: a packed 256-colour
// picture through its own colours into a 24-bit window.
script::Flow _load_pic256_to24();
// Copy library 36: (re)loads the image plug-ins.
script::Flow _load_spi_plugins();
// save grph (0x0D0) sub-command 0: window, x, y, w, h, file [, status variable]: the
// rectangle as an uncompressed BMP file.
script::Flow save_grph();

}  // namespace graphics::cmd
