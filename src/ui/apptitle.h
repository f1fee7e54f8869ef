#pragma once

// The application's name, handed to the window system and used as the
// caption of the error box.
inline constexpr char ApplicationTitle[] = "Brimholt Archive Manager";

// The id of the desktop entry and of the icon it names: window systems match
// the window to both by it.
inline constexpr char ApplicationId[] = "io.github.brimholt.ArchiveManager";
