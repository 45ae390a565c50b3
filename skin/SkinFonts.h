#pragma once

// The window's fonts are named as designed ("宋体", "MS Sans Serif"); this
// maps those names to faces that a Debian desktop has. Call once, before the
// first window is built.
void installSkinFontSubstitutes();
