// Where a second window opens beside the main one.
#pragma once

#include <QRect>

// The frame Frame moved beside the frame Main, Gap pixels apart, top edges
// level: to its right where Room (the screen's free area) has space, else to
// its left where that has space, else as far right as Room allows, over the
// main window if need be. It is kept within Room.
QRect PlacedBeside(const QRect& Main, QRect Frame, const QRect& Room, int Gap);
