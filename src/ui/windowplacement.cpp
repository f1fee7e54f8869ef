/*
 * Tries the right side, then the left, then clamps; the left and top clamps run last, so a frame
 * larger than Room keeps its top left corner inside.
 */
#include "ui/windowplacement.h"

QRect PlacedBeside(const QRect& Main, QRect Frame, const QRect& Room, int Gap) {
  Frame.moveTopLeft(QPoint(Main.right() + 1 + Gap, Main.top()));
  if (Frame.right() > Room.right()) {
    QRect left = Frame;
    left.moveRight(Main.left() - 1 - Gap);
    if (left.left() >= Room.left()) Frame = left;
    else Frame.moveRight(Room.right());
  }
  if (Frame.bottom() > Room.bottom()) Frame.moveBottom(Room.bottom());
  if (Frame.left() < Room.left()) Frame.moveLeft(Room.left());
  if (Frame.top() < Room.top()) Frame.moveTop(Room.top());
  return Frame;
}
