#pragma once

// The application's name, handed to the window system and used as the
// caption of the error box.
inline constexpr char ApplicationTitle[] = "Brimholt Archive Manager";
