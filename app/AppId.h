#pragma once

// The application id: the desktop entry's name, and the program's name and
// object on the session bus.
inline constexpr char AppId[] = "example.velmora.Velmora";
inline constexpr char AppObjectPath[] = "/example/velmora/Velmora";
