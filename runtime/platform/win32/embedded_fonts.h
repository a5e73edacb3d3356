// Resource ids of the fonts the Windows executables carry (windows/fonts/), shared by the
// resource script and the GDI text service.
#pragma once

#define OSTIV_FONT_CODING_REGULAR 201
#define OSTIV_FONT_CODING_BOLD 202
