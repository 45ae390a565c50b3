#pragma once

// The window's fonts are named as designed ("宋体", "MS Sans Serif"); this
// maps those names to faces that a Debian desktop has. Call once, before the
// first window is built.
void installSkinFontSubstitutes();

// Works out which installed fonts stand in for "宋体" and for the characters
// it lacks, for the window's Latin and Chinese texts. Qt keeps the answer
// for the whole program, whichever thread asked, and each costs a sort of
// every installed font: asked on another thread while the application
// object is being built, it is ready when the first window lays out its
// texts. Call after installSkinFontSubstitutes(), once the application
// object has connected to its display.
void lookUpSkinFontFallbacks();
