// View: the viewer window beside the main one, showing the selected archive
// and following the selection and every change of the image from then on.
#include "ui/archiveviewer.h"
#include "ui/umain.h"

void TfrmMain::miViewClick() {
  if (!FViewer) {
    FViewer = std::make_unique<TArchiveViewer>(
        FDocument.Image(), FDocument.Path(), FDialogs, [this](const std::function<void()>& Step) { RunCommand(Step); },
        [this] { return RefuseNotAnImage(); },
        [this](uint16_t Index, const QString& FileName, const TTileViewSettings& Settings) {
          RunCommand([=, this] { ReplaceFromImage(Index, FileName, Settings); });
        },
        this);
    connect(this, &TfrmMain::ImageChanged, FViewer.get(), &TArchiveViewer::Redraw);
    FViewer->PlaceBeside(*this);
  }
  FViewer->ShowArchive(SelectedArchive());
  FViewer->show();
  FViewer->raise();
  FViewer->activateWindow();
}
